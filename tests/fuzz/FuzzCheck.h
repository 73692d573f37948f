#pragma once

#include "document/Utf8Text.h"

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

// Text files reach the parsers only when they are strict UTF-8, as the app
// reads them (the lyrics import refuses other encodings; analysis files pass
// libxml2 first).
inline juce::String text (const uint8_t* data, size_t size)
{
    return Utf8Text::decode (data, size).value_or (juce::String());
}
} // namespace fuzz
