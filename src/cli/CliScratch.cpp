#include "cli/CliScratch.h"
#include "cli/CliErrors.h"
#include "cli/RawPath.h"
#include "document/TemporaryLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

std::string CliScratch::base()
{
    const char* tmpdir = std::getenv ("TMPDIR");
    return tmpdir != nullptr && *tmpdir == '/' && RawPath::isUtf8 (tmpdir) ? std::string (tmpdir) : std::string ("/tmp");
}

bool CliScratch::isScratchName (const char* name, unsigned userId)
{
    // "vorla-chord-<uid>" is the running window's hand-off folder, never a
    // run's scratch, though a six-digit uid makes it look like one.
    constexpr char prefix[] = "vorla-chord-";
    return TemporaryLock::isMadeName (name, prefix, "") && std::to_string (userId) != name + sizeof prefix - 1;
}

int CliScratch::sweep (const std::string& base)
{
    return TemporaryLock::sweep (base, TemporaryLock::Kind::folders, [] (const char* name)
                                 { return isScratchName (name, (unsigned) ::getuid()) && isScratchName (name, (unsigned) ::geteuid()); });
}

CliScratch::CliScratch (const std::function<void (const std::string&)>& madeNotYetLocked)
{
    // What killed runs left goes first; live runs' folders stay.
    const auto where = base();
    sweep (where);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto name = where + "/vorla-chord-XXXXXX";
        if (::mkdtemp (name.data()) == nullptr)
        {
            error = CliErrors::system (errno);
            return;
        }
        if (madeNotYetLocked)
            madeNotYetLocked (name);
        // Another run's sweep may take the folder before this lock does (it
        // is gone before the open, or once the lock is had); whatever has
        // the name then is not ours, and a new folder is made.
        const int fd = ::open (name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            const int cause = errno;
            if (cause == ENOENT)
                continue;
            ::rmdir (name.c_str());
            error = CliErrors::system (cause);
            return;
        }
        if (TemporaryLock::hold (fd, name))
        {
            folder = name;
            lock = fd;
            return;
        }
        ::close (fd);
    }
    error = CliErrors::system (EAGAIN);
}

CliScratch::~CliScratch()
{
    if (! folder.empty())
    {
        // Removed while still locked, so no sweep can be fooled by the name.
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
        ::close (lock);
    }
}

juce::File CliScratch::readable (const std::string& path)
{
    if (RawPath::isUtf8 (path))
        return juce::File (juce::String::fromUTF8 (path.c_str()));

    // Only the extension's letters: the readers pick the format by it first.
    std::string extension;
    const auto name = RawPath::nameOf (path);
    if (const auto dot = name.find_last_of ('.'); dot != std::string::npos && dot > 0)
        for (auto c : name.substr (dot))
            if (c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                extension += c;

    const auto link = fresh (extension.c_str());
    if (link == juce::File() || ::symlink (path.c_str(), link.getFullPathName().toRawUTF8()) != 0)
        return {};
    return link;
}

juce::File CliScratch::fresh (const char* extension)
{
    if (folder.empty())
        return {};
    return juce::File (juce::String::fromUTF8 (folder.c_str()) + "/" + juce::String (next++) + extension);
}
