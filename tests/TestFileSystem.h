#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// File-system conditions the tests put the code under.
namespace TestFileSystem
{
    // HOME points at a fresh folder for the test's life, so settings and
    // drafts never reach the real ~/.config.
    struct TemporaryHome
    {
        TemporaryHome()
        {
            folder.createDirectory();
            oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryHome()
        {
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        juce::File folder = juce::File::createTempFile ("vorla-home");
        juce::String oldHome;
    };

    // Files may grow to `bytes` only, as on a nearly full disk: a write past
    // it fails with EFBIG (or comes up short) instead of raising SIGXFSZ.
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes)
        {
            oldHandler = std::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &old);
            rlimit limited = old;
            limited.rlim_cur = bytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &old);
            std::signal (SIGXFSZ, oldHandler);
        }

        rlimit old {};
        void (*oldHandler) (int) = nullptr;
    };

    // Another process holding the advisory lock (flock) on a file or folder,
    // as a live run holds its temporaries, until this is destroyed. The
    // child does only what is safe after a fork of a threaded process.
    struct LockHolder
    {
        explicit LockHolder (const std::string& path)
        {
            int ready[2], release[2];
            if (::pipe (ready) != 0 || ::pipe (release) != 0)
                return;
            pid = ::fork();
            if (pid == 0)
            {
                // Only its own lock: the test's descriptors, and any locks
                // on them, stay the test's.
                for (int fd = 3; fd < 1024; ++fd)
                    if (fd != ready[1] && fd != release[0])
                        ::close (fd);
                const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW);
                const char answer = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
                (void) ::write (ready[1], &answer, 1);
                char byte;
                (void) ::read (release[0], &byte, 1);   // a byte, or the end when the parent is gone
                ::_exit (0);
            }
            ::close (ready[1]);
            ::close (release[0]);
            char answer = 'n';
            holding = pid > 0 && ::read (ready[0], &answer, 1) == 1 && answer == 'y';
            ::close (ready[0]);
            releaseFd = release[1];
        }

        ~LockHolder()
        {
            if (releaseFd >= 0)
            {
                (void) ::write (releaseFd, "x", 1);
                ::close (releaseFd);
            }
            if (pid > 0)
                ::waitpid (pid, nullptr, 0);
        }

        LockHolder (const LockHolder&) = delete;
        LockHolder& operator= (const LockHolder&) = delete;

        pid_t pid = -1;
        int releaseFd = -1;
        bool holding = false;   // the child has the lock
    };

    // An environment variable set for the test's life, put back afterwards.
    struct Environment
    {
        Environment (const char* variable, const std::string& value) : name (variable)
        {
            if (const char* old = std::getenv (name))
                previous = old, had = true;
            ::setenv (name, value.c_str(), 1);
        }

        ~Environment()
        {
            if (had)
                ::setenv (name, previous.c_str(), 1);
            else
                ::unsetenv (name);
        }

        const char* name;
        std::string previous;
        bool had = false;
    };
}
