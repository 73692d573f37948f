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
inline juce::String text (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    return in.readEntireStreamAsString();
}
} // namespace fuzz
