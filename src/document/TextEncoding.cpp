#include "document/TextEncoding.h"
#include "document/Utf8Text.h"

#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <vector>

namespace
{
    bool startsWith (const uint8_t* data, size_t size, std::initializer_list<uint8_t> mark)
    {
        if (size < mark.size())
            return false;
        size_t i = 0;
        for (auto b : mark)
            if (data[i++] != b)
                return false;
        return true;
    }

    // Encodings where each character may take several bytes: uchardet names
    // these only from real evidence, so its word is taken over the GB18030 try.
    bool multiByte (const juce::String& name)
    {
        for (const char* n : { "UTF-", "GB18030", "BIG5", "SHIFT_JIS", "EUC-", "ISO-2022", "HZ-GB" })
            if (name.startsWithIgnoreCase (n))
                return true;
        return false;
    }

    juce::String uchardetGuess (const void* data, size_t size)
    {
        const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*) (uchardet_t)> detector (uchardet_new(), uchardet_delete);
        if (detector == nullptr || uchardet_handle_data (detector.get(), static_cast<const char*> (data), size) != 0)
            return {};
        uchardet_data_end (detector.get());
        const char* name = uchardet_get_charset (detector.get());
        return name != nullptr ? juce::String (name).toUpperCase() : juce::String();
    }
}

TextEncoding::Found TextEncoding::detect (const void* bytes, size_t size)
{
    const auto* data = static_cast<const uint8_t*> (bytes);

    // UTF-32's marks begin with UTF-16's, so they are looked at first.
    if (startsWith (data, size, { 0xff, 0xfe, 0x00, 0x00 })) return { "UTF-32LE", 4 };
    if (startsWith (data, size, { 0x00, 0x00, 0xfe, 0xff })) return { "UTF-32BE", 4 };
    if (startsWith (data, size, { 0xef, 0xbb, 0xbf }))       return { "UTF-8", 3 };
    if (startsWith (data, size, { 0xff, 0xfe }))             return { "UTF-16LE", 2 };
    if (startsWith (data, size, { 0xfe, 0xff }))             return { "UTF-16BE", 2 };

    if (Utf8Text::isStrict (data, size))
        return { "UTF-8", 0 };

    const auto guess = uchardetGuess (data, size);
    if (guess.isNotEmpty() && multiByte (guess))
        return { guess, 0 };
    if (decode (data, size, "GB18030").has_value())
        return { "GB18030", 0 };
    return { guess, 0 };
}

std::optional<std::string> TextEncoding::decode (const void* bytes, size_t size, const juce::String& encoding)
{
    if (encoding == "UTF-8")
    {
        // Strict: no overlong forms or surrogates (and no NUL, which no text has).
        if (! Utf8Text::isStrict (bytes, size))
            return std::nullopt;
        return std::string (static_cast<const char*> (bytes), size);
    }

    const auto converter = iconv_open ("UTF-8", encoding.toRawUTF8());
    if (converter == (iconv_t) -1)
        return std::nullopt;

    // A character never takes more than three times as many bytes in UTF-8
    // as it took before (a one-byte character becomes at most three), so the
    // conversion needs no second round.
    std::vector<char> out (size * 3 + 4);
    auto* in = const_cast<char*> (static_cast<const char*> (bytes));
    size_t inLeft = size;
    char* to = out.data();
    size_t outLeft = out.size();

    const bool ok = iconv (converter, &in, &inLeft, &to, &outLeft) != (size_t) -1
                 && iconv (converter, nullptr, nullptr, &to, &outLeft) != (size_t) -1
                 && inLeft == 0;
    iconv_close (converter);

    if (! ok)
        return std::nullopt;
    return std::string (out.data(), out.size() - outLeft);
}
