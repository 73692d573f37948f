#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the harnesses share: libFuzzer's entry points, the check that ends a
// run naming the rule an input broke, and text made from bytes the way the
// app makes it from a file.

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzz
{
inline void require (bool condition, const char* rule)
{
    if (! condition)
    {
        std::fprintf (stderr, "broken: %s\n", rule);
        std::abort();
    }
}

// As File::loadFileAsString reads it: byte-order marks and UTF-16 honoured,
// bytes that are not UTF-8 taken as Windows-1252. JUCE's strings require
// valid UTF-8, so raw bytes never become a String directly.
// Strict UTF-8: no overlong forms, surrogates, code points past U+10FFFF or
// NUL. Text files reach the parsers only when they are UTF-8 (the lyrics
// import refuses other encodings; analysis files pass libxml2 first), and
// JUCE decodes an overlong NUL into a String that is cut short inside.
inline bool strictUtf8 (const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        const int extra = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : -1;
        if (lead == 0 || extra < 0 || i + (size_t) extra >= size)
            return false;
        uint32_t code = extra == 0 ? lead : (uint32_t) (lead & (0x3f >> extra));
        for (int k = 1; k <= extra; ++k)
        {
            if ((data[i + (size_t) k] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (data[i + (size_t) k] & 0x3f);
        }
        static const uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

inline juce::String text (const uint8_t* data, size_t size)
{
    if (! strictUtf8 (data, size))
        return {};
    juce::MemoryInputStream in (data, size, false);
    return in.readEntireStreamAsString();
}
} // namespace fuzz
