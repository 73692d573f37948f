/*
 * Checks the stated byte count before JUCE decodes, and hands over the bytes only if the decoded
 * size agrees.
 */
#include "engine/Base64Text.h"

namespace Base64Text
{
    bool decode (const juce::String& text, juce::MemoryBlock& result, size_t maxBytes)
    {
        const int dot = text.indexOfChar ('.');
        // Leaves one to ten characters for the count, which as digits fit a 64-bit integer without
        // overflow.
        if (dot <= 0 || dot > 10)
            return false;

        const auto countText = text.substring (0, dot);
        if (! countText.containsOnly ("0123456789"))
            return false;

        // Six bits a character: fewer characters than that cannot be the
        // encoding of the stated count.
        const auto count = (juce::uint64) countText.getLargeIntValue();
        const auto characters = (juce::uint64) (text.length() - dot - 1);
        // Seven characters can hold 7 * 3 / 4 = 5 bytes, so a count of 6 before them is refused.
        if (count > (juce::uint64) maxBytes || count > characters * 3 / 4)
            return false;

        juce::MemoryBlock decoded;
        if (! decoded.fromBase64Encoding (text) || decoded.getSize() != (size_t) count)
            return false;

        result = std::move (decoded);
        return true;
    }
}
