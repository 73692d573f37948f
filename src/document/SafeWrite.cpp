#include "document/SafeWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SafeWrite
{
    namespace
    {
        juce::File temporarySibling (const juce::File& target)
        {
            const auto folder = target.getParentDirectory().getFullPathName();
            for (;;)
            {
                const auto name = ".vorla-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8) + ".tmp";
                juce::File candidate (folder + "/" + name);
                if (! candidate.exists())
                    return candidate;
            }
        }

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
    }

    bool replace (const juce::File& target, const void* data, size_t size)
    {
        const auto temporary = temporarySibling (target);
        const auto path = temporary.getFullPathName().toStdString();

        // O_EXCL: never write through a file someone else just put there.
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;

        // The data must be on disk before the rename makes it the file.
        const auto ok = writeAll (fd, static_cast<const char*> (data), size) && ::fsync (fd) == 0;
        const auto closed = ::close (fd) == 0;

        if (ok && closed && std::rename (path.c_str(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        ::unlink (path.c_str());
        return false;
    }

    bool replace (const juce::File& target, const juce::String& utf8Text)
    {
        const auto utf8 = utf8Text.toRawUTF8();
        return replace (target, utf8, std::strlen (utf8));
    }
}
