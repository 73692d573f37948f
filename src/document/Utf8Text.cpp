/*
 * Walks bytes one UTF-8 character at a time and makes a String only from input that passes whole.
 * Empty input passes.
 */
#include "document/Utf8Text.h"

#include <cstdint>

bool Utf8Text::isStrict (const void* bytes, size_t size)
{
    const auto* data = static_cast<const uint8_t*> (bytes);
    for (size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        const int extra = lead < 0x80 ? 0
                        : (lead & 0xe0) == 0xc0 ? 1
                        : (lead & 0xf0) == 0xe0 ? 2
                        : (lead & 0xf8) == 0xf0 ? 3 : -1;
        // i + extra is the character's last byte, so a sequence cut short by the end fails before
        // it is read.
        if (lead == 0 || extra < 0 || i + (size_t) extra >= size)
            return false;

        // The mask leaves 5, 4 or 3 payload bits. E2 82 AC gives 2, then 0x82, then 0x20AC.
        uint32_t code = extra == 0 ? lead : (uint32_t) (lead & (0x3f >> extra));
        for (int k = 1; k <= extra; ++k)
        {
            if ((data[i + (size_t) k] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (data[i + (size_t) k] & 0x3f);
        }

        // Indexed by extra: C0 80 decodes to 0, below 0x80, so it is overlong.
        static const uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

std::optional<juce::String> Utf8Text::decode (const void* bytes, size_t size)
{
    const auto* data = static_cast<const char*> (bytes);
    if (size >= 3 && (uint8_t) data[0] == 0xef && (uint8_t) data[1] == 0xbb && (uint8_t) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    if (! isStrict (data, size))
        return std::nullopt;
    return juce::String::fromUTF8 (data, (int) size);
}
