#include "document/ChordShapeSearch.h"

namespace
{
constexpr char letters[] = "CDEFGAB";
constexpr int naturals[] = { 0, 2, 4, 5, 7, 9, 11 };

// Letters above the root for each interval: the third of a chord is written
// on the third letter, a diminished fifth on the fifth, a sixth on the
// sixth, and so on; intervals above the octave fold down.
constexpr int stepsAbove[] = { 0, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6 };

// `midi` written on the letter `letter` with its octave ("Eb4", "B#3"), or
// empty when the letter would need a double accidental.
juce::String onLetter (int midi, int letter)
{
    const int natural = naturals[letter];
    int offset = ((midi % 12 - natural) % 12 + 12) % 12;
    if (offset > 6)
        offset -= 12;
    if (offset < -1 || offset > 1)
        return {};
    const int octave = (midi - offset - natural) / 12 - 1;
    juce::String name = juce::String::charToString ((juce::juce_wchar) letters[letter]);
    if (offset == 1)
        name << "#";
    else if (offset == -1)
        name << "b";
    return name + juce::String (octave);
}

// The spelling ChordSymbol uses when the chord's letters do not serve.
juce::String plain (int midi)
{
    return ChordSymbol::spelling (midi % 12) + juce::String (midi / 12 - 1);
}

int letterOf (const juce::String& name)
{
    return name.isEmpty() ? -1 : juce::String (letters).indexOfChar (name[0]);
}
} // namespace

namespace ChordShapeSearch
{
ChordShape piano (const ChordSymbol& chord, const juce::String& rootName, const juce::String& bassName)
{
    ChordShape shape;
    shape.instrument = Instrument::piano;
    if (! chord.valid || chord.root < 0 || chord.intervals().isEmpty())
        return shape;

    // The root between G3 and F#4, the chord stacked up from it: close
    // position around middle C, as a chord chart's keyboard shows it.
    const int root = 55 + ((chord.root - 7) % 12 + 12) % 12;
    const int rootLetter = letterOf (rootName);

    if (chord.bass >= 0)
    {
        // The bass below the chord, within the octave under the root.
        int bass = root - 12 + ((chord.bass - chord.root) % 12 + 12) % 12;
        if (bass >= root)
            bass -= 12;
        shape.notes.push_back (bass);
        const auto name = letterOf (bassName) >= 0 ? onLetter (bass, letterOf (bassName)) : juce::String();
        shape.names.add (name.isNotEmpty() ? name : plain (bass));
    }

    for (int interval : chord.intervals())
    {
        const int note = root + interval;
        const int letter = rootLetter >= 0 ? (rootLetter + stepsAbove[interval % 12]) % 7 : -1;
        const auto name = letter >= 0 ? onLetter (note, letter) : juce::String();
        shape.notes.push_back (note);
        shape.names.add (name.isNotEmpty() ? name : plain (note));
    }
    shape.chord = chord.name();
    return shape;
}
} // namespace ChordShapeSearch
