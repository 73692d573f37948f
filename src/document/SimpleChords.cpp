#include "document/SimpleChords.h"
#include "document/ChordSymbol.h"

namespace
{
    // The reading of each quality: "" major, "m" minor, "7" dominant seventh.
    // A quality missing here (one the symbol parser does not know) never
    // reaches the table: such labels do not parse.
    juce::String simpleQuality (const juce::String& quality)
    {
        if (quality == "7")
            return "7";
        if (quality == "m" || quality == "m7" || quality == "m6" || quality == "dim" || quality == "dim7"
            || quality == "m7b5")
            return "m";
        return {};
    }
}

namespace SimpleChords
{
juce::String label (const juce::String& label)
{
    auto symbol = ChordSymbol::parse (label);
    if (! symbol.valid || symbol.root < 0)
        return label;

    symbol.quality = simpleQuality (symbol.quality);
    symbol.bass = -1;
    return symbol.name();
}

ChordDocument document (const ChordDocument& document)
{
    auto copy = document;
    for (auto& span : copy.chords)
        span.label = label (span.label);
    return copy;
}
}
