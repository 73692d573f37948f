#include "document/TemporaryLock.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TemporaryLock
{
    bool isMadeName (const char* name, const char* prefix, const char* suffix)
    {
        constexpr size_t randomLength = 6;
        const size_t prefixLength = std::strlen (prefix), suffixLength = std::strlen (suffix);
        if (std::strlen (name) != prefixLength + randomLength + suffixLength
            || std::strncmp (name, prefix, prefixLength) != 0
            || std::strcmp (name + prefixLength + randomLength, suffix) != 0)
            return false;
        for (size_t i = prefixLength; i < prefixLength + randomLength; ++i)
        {
            const char c = name[i];
            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }
        return true;
    }

    namespace
    {
        bool sameObject (const struct stat& a, const struct stat& b)
        {
            return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        }

        // The names in the folder open at `dir`, read through a description
        // of its own so the caller's offset is untouched; "." and ".." left out.
        std::vector<std::string> namesIn (int dir)
        {
            std::vector<std::string> names;
            const int listing = ::openat (dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (listing < 0)
                return names;
            DIR* stream = ::fdopendir (listing);
            if (stream == nullptr)
            {
                ::close (listing);
                return names;
            }
            while (const auto* entry = ::readdir (stream))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    names.emplace_back (entry->d_name);
            ::closedir (stream);
            return names;
        }

        // Everything inside the folder open at `dir`, through descriptors
        // only: a link is removed as a link, never followed.
        void removeContents (int dir)
        {
            for (const auto& name : namesIn (dir))
            {
                struct stat entry {};
                if (::fstatat (dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR (entry.st_mode))
                {
                    const int inner = ::openat (dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (inner >= 0)
                    {
                        removeContents (inner);
                        ::close (inner);
                    }
                    ::unlinkat (dir, name.c_str(), AT_REMOVEDIR);
                }
                else
                {
                    ::unlinkat (dir, name.c_str(), 0);
                }
            }
        }

        bool removeIfStale (int dir, const std::string& name, Kind kind)
        {
            // What the name is, before opening anything: a device or a pipe
            // named like ours is not opened at all.
            struct stat seen {};
            if (::fstatat (dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            const bool folder = kind == Kind::folders;
            if (folder ? ! S_ISDIR (seen.st_mode) || seen.st_uid != ::geteuid() : ! S_ISREG (seen.st_mode))
                return false;

            const int fd = ::openat (dir, name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
            if (fd < 0)
                return false;

            // With the lock taken, the object is no live writer's; it is
            // removed only if the name still leads to it. Between the open
            // and the lock, its writer may have renamed it into place and
            // another writer may have made a new temporary of the same name,
            // whose lock is not the one taken here. While the lock is held
            // no one else removes or replaces the name: writers that lost
            // their file wait for this lock before they notice, other
            // sweepers need it, and a fresh name never replaces one that is
            // there.
            bool removed = false;
            struct stat held {}, now {};
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd, &held) == 0 && held.st_nlink > 0
                && sameObject (held, seen)
                && ::fstatat (dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameObject (held, now))
            {
                if (folder)
                    removeContents (fd);
                removed = ::unlinkat (dir, name.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
            }
            ::close (fd);
            return removed;
        }
    }

    bool hold (int fd, const std::string& path)
    {
        while (::flock (fd, LOCK_EX) != 0)
            if (errno != EINTR)
                break;   // no locks here: nobody can take this one either

        struct stat held {}, named {};
        return ::fstat (fd, &held) == 0 && held.st_nlink > 0
               && ::lstat (path.c_str(), &named) == 0 && sameObject (held, named);
    }

    int sweep (const std::string& folder, Kind kind, const std::function<bool (const char* name)>& ours)
    {
        const int dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return 0;
        int removed = 0;
        for (const auto& name : namesIn (dir))
            if (ours (name.c_str()) && removeIfStale (dir, name, kind))
                ++removed;
        ::close (dir);
        return removed;
    }
}
