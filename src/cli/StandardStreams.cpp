/*
 * Initialisers in this file check descriptors 0, 1 and 2 in turn and fill the closed ones; the
 * result for output is kept for a later query.
 */
#include "cli/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace StandardStreams
{
    namespace
    {
        bool reopenIfClosed (int fd)
        {
            if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
                return false;
            // open returns the lowest free number, which is often fd itself; then nothing is
            // duplicated, and closing it would undo the repair.
            const int null = ::open ("/dev/null", O_RDWR);
            if (null >= 0 && null != fd)
            {
                ::dup2 (null, fd);
                ::close (null);
            }
            return true;
        }

        // In order: a closed 0 must not swallow the /dev/null meant for 1.
        const bool inputClosed = reopenIfClosed (STDIN_FILENO);
        const bool outputClosed = reopenIfClosed (STDOUT_FILENO);
        const bool errorClosed = reopenIfClosed (STDERR_FILENO);
    }

    bool outputWasClosed()
    {
        (void) inputClosed;
        (void) errorClosed;
        return outputClosed;
    }
}
