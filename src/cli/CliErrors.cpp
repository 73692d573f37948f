/*
 * Words the reasons a file cannot be used. unreadable tests a path by stat, then by opening it and
 * reading a byte, and passes a failure's errno to system. notOpened serves files that no decoder
 * took, and lets looksLikeAudio choose between damaged audio and a foreign format.
 */
#include "cli/CliErrors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace CliErrors
{
    juce::String system (int errorNumber)
    {
        return juce::String::fromUTF8 (std::error_code (errorNumber, std::generic_category()).message().c_str());
    }

    juce::String unreadable (const juce::File& file)
    {
        return unreadable (file.getFullPathName().toStdString());
    }

    juce::String unreadable (const std::string& path)
    {
        struct stat s {};
        if (::stat (path.c_str(), &s) != 0)
            return system (errno);
        if (S_ISDIR (s.st_mode))
            return system (EISDIR);
        // A pipe or a device would wait for data that may never come.
        if (! S_ISREG (s.st_mode))
            return juce::String::fromUTF8 ("不是普通文件（管道、设备或套接字）");

        // O_NONBLOCK keeps the open from waiting should the path have become a pipe since the
        // stat.
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return system (errno);
        char byte;
        const auto got = ::read (fd, &byte, 1);   // a folder opens, but does not read
        // Saved at once, because close may overwrite errno. An empty file gives 0 bytes, not an
        // error, and so counts as readable.
        const int readError = errno;
        ::close (fd);
        return got < 0 ? system (readError) : juce::String();
    }

    bool looksLikeAudio (const void* head, size_t size)
    {
        const auto* b = static_cast<const unsigned char*> (head);
        auto at = [&] (size_t offset, const char* tag)
        {
            // The length is checked before comparing, so short input is no match: "WAVE" at offset
            // 8 needs 12 bytes.
            const auto n = std::strlen (tag);
            return size >= offset + n && std::memcmp (b + offset, tag, n) == 0;
        };
        if ((at (0, "RIFF") || at (0, "RF64") || at (0, "BW64")) && at (8, "WAVE"))
            return true;
        if (at (0, "FORM") && (at (8, "AIFF") || at (8, "AIFC")))
            return true;
        if (at (0, "fLaC") || at (0, "OggS") || at (0, "ID3") || at (4, "ftyp"))
            return true;
        // The first eleven bits must be set: FF FB passes, FF 1B does not.
        return size >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;   // an MPEG audio frame
    }

    juce::String notOpened (const juce::File& file, const juce::String& refusal)
    {
        // Stays empty if the file does not open, which gives the message for a foreign format.
        juce::MemoryBlock head;
        juce::FileInputStream in (file);
        if (in.openedOk())
            in.readIntoMemoryBlock (head, 16);

        const auto cause = looksLikeAudio (head.getData(), head.getSize())
                         ? juce::String::fromUTF8 ("音频数据已损坏（文件头是音频格式，但无法解码）")
                         : juce::String::fromUTF8 ("不是本工具能读取的音频格式");
        return cause + juce::String::fromUTF8 ("。") + refusal;
    }
}
