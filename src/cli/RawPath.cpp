/*
 * Handles paths as plain byte strings: checks them for UTF-8, makes them printable, cuts and joins
 * them, and reads a file into memory under a size limit. The validity check and the printable form
 * share one decoder that measures a sequence at a time, so they agree on what counts as text. The
 * path helpers look just for '/' and '.' bytes and therefore work in whatever encoding a name has.
 */
#include "cli/RawPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RawPath
{
    namespace
    {
        // The length of the well-formed UTF-8 sequence at `i` (no overlong
        // forms, no surrogates, nothing past U+10FFFF), or 0.
        size_t sequenceAt (const std::string& s, size_t i)
        {
            const auto b = [&] (size_t k) { return (unsigned char) s[k]; };
            const auto c = b (i);
            if (c < 0x80)
                return 1;
            // The lead byte fixes the length. C0 and C1 could only start overlong forms and F5
            // upwards would pass U+10FFFF, so they get 0, as does a stray continuation byte.
            size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            // Checked before the bytes that follow are read, so a sequence cut off by the end of
            // the string is refused.
            if (n == 0 || i + n > s.size())
                return 0;
            for (size_t k = 1; k < n; ++k)
                if ((b (i + k) & 0xC0) != 0x80)
                    return 0;
            const auto d = b (i + 1);
            // Four lead bytes narrow the range of the second byte: after E0 and F0 a low one would
            // be overlong, after ED a high one would be a surrogate (ED A0 80 is U+D800), and
            // after F4 a high one would exceed U+10FFFF.
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
                return 0;
            return n;
        }
    }

    bool isUtf8 (const std::string& bytes)
    {
        for (size_t i = 0; i < bytes.size();)
        {
            const auto n = sequenceAt (bytes, i);
            if (n == 0)
                return false;
            i += n;
        }
        return true;
    }

    juce::String shown (const std::string& bytes)
    {
        static const char* const hex = "0123456789ABCDEF";
        std::string text;
        for (size_t start = 0; start < bytes.size();)
        {
            // One name at a time: a name that is not UTF-8 as a whole is in
            // some other encoding, and bytes of it that happen to form UTF-8
            // would show letters that are not in it.
            auto end = bytes.find ('/', start);
            // The slash stays with the name before it, so "a/b" is handled as "a/" and "b" and no
            // separator is lost.
            end = end == std::string::npos ? bytes.size() : end + 1;
            const auto name = bytes.substr (start, end - start);
            const bool decoded = isUtf8 (name);
            for (size_t i = 0; i < name.size();)
            {
                const auto c = (unsigned char) name[i];
                // In a name that is not UTF-8 the step is one byte, so the byte E9 comes out as
                // \xE9, while a name that really contains those four characters shows a doubled
                // backslash.
                const auto n = decoded ? sequenceAt (name, i) : 1;
                if (c == '\\')
                    text += "\\\\";
                else if (c < 0x20 || c == 0x7F || (! decoded && c >= 0x80))
                    text += { '\\', 'x', hex[c >> 4], hex[c & 15] };
                else
                    text.append (name, i, n);
                i += n;
            }
            start = end;
        }
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    std::string of (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        if (slash == std::string::npos)
            return ".";
        return slash == 0 ? "/" : path.substr (0, slash);
    }

    std::string nameOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    std::string stemOf (const std::string& name)
    {
        const auto dot = name.find_last_of ('.');
        // A dot in first place marks a hidden file, not an extension. Just the last extension
        // goes: "a.tar.gz" gives "a.tar".
        return dot == std::string::npos || dot == 0 ? name : name.substr (0, dot);
    }

    std::string join (const std::string& folder, const std::string& name)
    {
        return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    }

    bool read (const std::string& path, size_t limit, std::string& bytes, int& error)
    {
        bytes.clear();
        // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the type
        // check below then refuses it.
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
        {
            error = errno;
            return false;
        }
        struct stat s {};
        // Asked of the open descriptor, not the path, so the answer is about the very file that
        // will be read. This also sets error to 0 for the successful case.
        error = ::fstat (fd, &s) != 0 ? errno : ! S_ISREG (s.st_mode) ? EINVAL : (size_t) s.st_size > limit ? EFBIG : 0;
        if (error != 0)
        {
            ::close (fd);
            return false;
        }
        char buffer[65536];
        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // The limit is tested again because the file may grow after its size was taken. On
            // failure, bytes may hold the part already read.
            if (got < 0 || bytes.size() + (size_t) got > limit)
            {
                error = got < 0 ? errno : EFBIG;
                ::close (fd);
                return false;
            }
            if (got == 0)
                break;
            bytes.append (buffer, (size_t) got);
        }
        ::close (fd);
        return true;
    }
}
