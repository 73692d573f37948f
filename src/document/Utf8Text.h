#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// Text taken from outside (a lyrics file, a pasted buffer) becomes a String
// only when it is strict UTF-8. JUCE would read other bytes as Windows-1252
// and decode an overlong NUL into a String cut short inside, so a GBK file
// would arrive as mojibake and a binary file as garbage.
namespace Utf8Text
{
    // No overlong forms, surrogates, code points past U+10FFFF, or NUL.
    bool isStrict (const void* data, size_t size);

    // The text without a leading byte-order mark, or nothing when the bytes
    // are not strict UTF-8.
    std::optional<juce::String> decode (const void* data, size_t size);
}
