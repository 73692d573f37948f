#include "document/Harmony.h"
#include "document/ChordSymbol.h"

namespace Harmony
{
juce::String shifted (const juce::String& label, int semitones)
{
    auto symbol = ChordSymbol::parse (label);

    if (! symbol.valid || symbol.root < 0)
        return label;

    const int s = semitones % 12;
    symbol.root = (symbol.root + s + 12) % 12;

    if (symbol.bass >= 0)
        symbol.bass = (symbol.bass + s + 12) % 12;

    return symbol.name();
}

namespace
{
// Parameters can arrive as non-numbers from a broken host state; such a
// value means "no shift" rather than undefined behaviour in the cast.
int whole (double v) { return std::isfinite (v) ? (int) juce::jlimit (-1000.0, 1000.0, v) : 0; }
}

juce::String displayed (const juce::String& label, double transpose, double capo)
{
    return shifted (label, whole (transpose) - whole (capo));
}

juce::String displayed (const juce::String& label, double transpose, double capo, const juce::String& songKey)
{
    const int semitones = whole (transpose) - whole (capo);
    return spelled (shifted (label, semitones), keyShifted (songKey, semitones));
}
} // namespace Harmony
