#include "document/SafeWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeWrite
{
    namespace
    {
        bool writeAll (int fd, const char* bytes, size_t size)
        {
            while (size > 0)
            {
                const auto written = ::write (fd, bytes, size);
                if (written < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                bytes += written;
                size -= (size_t) written;
            }
            return true;
        }

        // The process's umask, read without changing it: umask() can only be
        // read by setting it, and another thread creating a file meanwhile
        // would get the wrong mode.
        mode_t currentUmask()
        {
            std::ifstream status ("/proc/self/status");
            for (std::string line; std::getline (status, line);)
                if (line.rfind ("Umask:", 0) == 0)
                    return (mode_t) std::strtoul (line.c_str() + 6, nullptr, 8) & 0777;
            return 022;
        }

        // The replaced file's mode, and its owner where this process may set
        // it; a new file gets what any program's new file gets.
        bool takeOverModeAndOwner (int fd, const std::string& target)
        {
            struct stat old {};
            if (::stat (target.c_str(), &old) != 0 || ! S_ISREG (old.st_mode))
                return ::fchmod (fd, 0666 & ~currentUmask()) == 0;

            // Owner first: changing it clears set-id bits, which the mode
            // then puts back. Failing to give the file away is normal for
            // a user saving someone else's file in a folder of theirs; the
            // group alone may still be kept.
            if (::fchown (fd, old.st_uid, old.st_gid) != 0)
                (void) ::fchown (fd, (uid_t) -1, old.st_gid);
            return ::fchmod (fd, old.st_mode & 07777) == 0;
        }

        std::string folderOf (const std::string& path)
        {
            const auto slash = path.find_last_of ('/');
            if (slash == std::string::npos)
                return ".";
            return slash == 0 ? std::string ("/") : path.substr (0, slash);
        }
    }

    std::string stage (const std::string& target, const void* data, size_t size)
    {
        // mkostemps makes a fresh name itself, thread-safely, and creates
        // the file exclusively and readable by the writer alone, so nothing
        // of the data is ever open to others before the final mode is set.
        // The name stays short, so any name the folder can hold can be written.
        auto path = folderOf (target) + "/.vorla-XXXXXX.tmp";
        const int fd = ::mkostemps (path.data(), 4, O_CLOEXEC);
        if (fd < 0)
            return {};

        // The data must be on disk before a rename makes it the file.
        const auto ok = writeAll (fd, static_cast<const char*> (data), size)
                        && takeOverModeAndOwner (fd, target) && ::fsync (fd) == 0;
        const int error = errno;
        const auto closed = ::close (fd) == 0;
        if (ok && closed)
            return path;

        ::unlink (path.c_str());
        errno = ok ? EIO : error;
        return {};
    }

    bool replace (const juce::File& target, const void* data, size_t size)
    {
        const auto to = target.getFullPathName().toStdString();
        const auto temporary = stage (to, data, size);
        if (temporary.empty())
            return false;
        if (std::rename (temporary.c_str(), to.c_str()) == 0)
            return true;
        ::unlink (temporary.c_str());
        return false;
    }

    bool replace (const juce::File& target, const juce::String& utf8Text)
    {
        const auto utf8 = utf8Text.toRawUTF8();
        return replace (target, utf8, std::strlen (utf8));
    }
}
