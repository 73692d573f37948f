#include "document/SafeWrite.h"
#include "document/TemporaryLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

    Staged::~Staged()
    {
        if (fd < 0)
            return;
        // Removed while still locked, so no sweep can be fooled by the name.
        if (! placed)
            ::unlink (temporary.c_str());
        ::close (fd);
    }

    Staged::Staged (Staged&& other) noexcept
        : temporary (std::move (other.temporary)), fd (std::exchange (other.fd, -1)), placed (other.placed)
    {
    }

    Staged& Staged::operator= (Staged&& other) noexcept
    {
        if (this != &other)
        {
            Staged gone (std::move (*this));
            temporary = std::move (other.temporary);
            fd = std::exchange (other.fd, -1);
            placed = other.placed;
        }
        return *this;
    }

    bool Staged::putInPlace (const std::string& target)
    {
        if (fd < 0 || placed)
        {
            errno = EBADF;
            return false;
        }
        if (std::rename (temporary.c_str(), target.c_str()) != 0)
            return false;
        placed = true;
        return true;
    }

    Staged stage (const std::string& target, const void* data, size_t size,
                  const std::function<void (const std::string&)>& madeNotYetLocked)
    {
        // mkostemps makes a fresh name itself, thread-safely, and creates
        // the file exclusively and readable by the writer alone, so nothing
        // of the data is ever open to others before the final mode is set.
        // The name stays short, so any name the folder can hold can be written.
        const auto pattern = folderOf (target) + "/.vorla-XXXXXX.tmp";
        for (int attempt = 0;; ++attempt)
        {
            auto path = pattern;
            const int fd = ::mkostemps (path.data(), 4, O_CLOEXEC);
            if (fd < 0)
                return {};
            if (madeNotYetLocked)
                madeNotYetLocked (path);
            if (! TemporaryLock::hold (fd, path))
            {
                // Another run's sweep took the file before this lock did and
                // removed it; whatever has the name now is not ours.
                ::close (fd);
                if (attempt < 100)
                    continue;
                errno = EAGAIN;
                return {};
            }

            Staged staged;
            staged.temporary = path;
            staged.fd = fd;
            // The data must be on disk before a rename makes it the file;
            // fsync reports the write errors a close would.
            if (writeAll (fd, static_cast<const char*> (data), size) && takeOverModeAndOwner (fd, target)
                && ::fsync (fd) == 0)
                return staged;
            const int error = errno;
            staged = {};
            errno = error;
            return {};
        }
    }

    bool replace (const juce::File& target, const void* data, size_t size)
    {
        const auto to = target.getFullPathName().toStdString();
        auto staged = stage (to, data, size);
        return staged.made() && staged.putInPlace (to);
    }

    int sweep (const std::string& folder)
    {
        return TemporaryLock::sweep (folder, TemporaryLock::Kind::files, isTemporaryName);
    }

    bool isTemporaryName (const char* name)
    {
        return TemporaryLock::isMadeName (name, ".vorla-", ".tmp");
    }

    bool replace (const juce::File& target, const juce::String& utf8Text)
    {
        const auto utf8 = utf8Text.toRawUTF8();
        return replace (target, utf8, std::strlen (utf8));
    }
}
