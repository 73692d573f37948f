#pragma once

#include <juce_core/juce_core.h>

// JUCE's MemoryBlock base64 text ("<byte count>.<characters>"), as the
// settings file and the saved session hold it. JUCE's decoder believes the
// count it is given: a negative or absurd one becomes an allocation of
// gigabytes and a write through a null pointer. Text from a file is checked
// here first.
namespace Base64Text
{
    // True, with the bytes in `result`, when the count is a plain decimal
    // number, the characters after the dot can hold that many bytes and it is
    // at most `maxBytes`. `result` is left as it was otherwise.
    bool decode (const juce::String& text, juce::MemoryBlock& result,
                 size_t maxBytes = (size_t) std::numeric_limits<int>::max());
}
