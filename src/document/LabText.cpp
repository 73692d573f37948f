/*
 * Writes chord spans as plain label lines for scoring tools. Each span's label is first moved to
 * sounding pitch, then parsed again and rebuilt in Harte form from its root, quality and bass. The
 * root is respelled from its pitch class, so the spelling of the incoming label does not carry
 * over.
 */
#include "document/LabText.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"

namespace LabText
{
    juce::String harte (const juce::String& label)
    {
        const auto symbol = ChordSymbol::parse (label);
        if (! symbol.valid)
            return "X";
        if (symbol.root < 0)
            return "N";

        static const std::pair<const char*, const char*> shorthands[] = {
            { "", "maj" },      { "m", "min" },       { "7", "7" },       { "maj7", "maj7" },
            { "m7", "min7" },   { "dim", "dim" },     { "dim7", "dim7" }, { "m7b5", "hdim7" },
            { "aug", "aug" },   { "+", "aug" },       { "sus2", "sus2" }, { "sus4", "sus4" },
            { "sus", "sus4" },  { "6", "maj6" },      { "m6", "min6" },   { "add9", "maj(9)" },
        };
        juce::String quality;
        for (const auto& [ours, theirs] : shorthands)
            if (symbol.quality == ours)
                quality = theirs;
        // A label can parse and still have a quality outside the table; it is then marked unknown
        // rather than reduced to a simpler chord.
        if (quality.isEmpty())
            return "X";

        auto text = ChordSymbol::spelling (symbol.root) + ":" + quality;
        if (symbol.bass >= 0 && symbol.bass != symbol.root)
        {
            // Harte writes the bass as a degree above the root.
            static const char* const degrees[] = { "1", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7" };
            // Adding 12 keeps the index from going negative: D/C gives (0 - 2 + 12) % 12 = 10,
            // written "b7".
            text << "/" << degrees[(symbol.bass - symbol.root + 12) % 12];
        }
        return text;
    }

    juce::String write (const ChordDocument& document, int transpose)
    {
        juce::String text;
        // Unknown labels still get a line, so no span's time is lost.
        for (const auto& span : document.chords)
            text << juce::String (span.start, 6) << " " << juce::String (span.end, 6) << " "
                 << harte (Harmony::displayed (span.label, transpose, 0)) << "\n";
        return text;
    }
}
