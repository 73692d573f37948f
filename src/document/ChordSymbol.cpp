/*
 * Reads chord labels into root, quality and bass, and turns them back into text, intervals or MIDI
 * notes. Parsing stores the canonical quality text rather than the intervals, so intervals() looks
 * the quality up again in the same table, and notes() builds on that. Pitch classes run from 0 for
 * C to 11 for B, with -1 for none.
 */
#include "document/ChordSymbol.h"

namespace
{
// Several written forms may share one stored form, but each stored form must also appear as a
// written one, because intervals() searches by it: "min7" is stored as "m7" and found again in the
// "m7" row.
struct Quality
{
    const char* written;
    const char* stored;
    std::initializer_list<int> intervals;
};

// "aug", "+", "sus" and "sus4" are different spellings of the same sound but
// users expect to see what they typed, so each keeps its own entry.
const Quality qualities[] = {
    { "",      "",      { 0, 4, 7 } },
    { "maj",   "",      { 0, 4, 7 } },
    { "m",     "m",     { 0, 3, 7 } },
    { "min",   "m",     { 0, 3, 7 } },
    { "7",     "7",     { 0, 4, 7, 10 } },
    { "maj7",  "maj7",  { 0, 4, 7, 11 } },
    { "m7",    "m7",    { 0, 3, 7, 10 } },
    { "min7",  "m7",    { 0, 3, 7, 10 } },
    { "dim",   "dim",   { 0, 3, 6 } },
    { "dim7",  "dim7",  { 0, 3, 6, 9 } },
    { "m7b5",  "m7b5",  { 0, 3, 6, 10 } },
    { "hdim7", "m7b5",  { 0, 3, 6, 10 } },
    { "aug",   "aug",   { 0, 4, 8 } },
    { "+",     "+",     { 0, 4, 8 } },
    { "sus2",  "sus2",  { 0, 2, 7 } },
    { "sus4",  "sus4",  { 0, 5, 7 } },
    { "sus",   "sus",   { 0, 5, 7 } },
    { "6",     "6",     { 0, 4, 7, 9 } },
    { "m6",    "m6",    { 0, 3, 7, 9 } },
    { "add9",  "add9",  { 0, 4, 7, 14 } },
};

const Quality* findQuality (const juce::String& written)
{
    for (auto& q : qualities)
        if (written == q.written)
            return &q;

    return nullptr;
}
} // namespace

int ChordSymbol::note (const juce::String& text)
{
    const int length = text.length();

    if (length < 1 || length > 2)
        return -1;

    static const int naturals[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    const auto letter = text[0];

    if (letter < 'A' || letter > 'G')
        return -1;

    int pitch = naturals[letter - 'A'];

    if (length == 2)
    {
        if (text[1] == '#')      pitch += 1;
        else if (text[1] == 'b') pitch -= 1;
        else                     return -1;
    }

    // Adding 12 wraps Cb from -1 to 11; the modulo takes B# from 12 to 0.
    return (pitch + 12) % 12;
}

juce::String ChordSymbol::spelling (int pitchClass)
{
    return spelling (pitchClass, Accidentals::canonical);
}

juce::String ChordSymbol::spelling (int pitchClass, Accidentals accidentals)
{
    static const char* canonical[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    static const char* sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* flats[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const auto* names = accidentals == Accidentals::sharps ? sharps
                      : accidentals == Accidentals::flats ? flats : canonical;
    // The second modulo handles negative input, whose remainder is negative in C++: -1 becomes 11,
    // "B".
    return names[((pitchClass % 12) + 12) % 12];
}

ChordSymbol ChordSymbol::parse (const juce::String& label)
{
    ChordSymbol symbol;
    auto text = label.trim();

    // No chord is still a valid symbol with root -1, so callers have to test the root as well as
    // valid.
    if (text.isEmpty() || text == "N" || text == "N.C.")
        return symbol;

    text = text.removeCharacters (":");

    const int slash = text.indexOfChar ('/');
    const auto head = slash >= 0 ? text.substring (0, slash) : text;
    const int rootLength = (head.length() >= 2 && (head[1] == '#' || head[1] == 'b')) ? 2 : 1;

    symbol.root = note (head.substring (0, rootLength));

    const auto* quality = findQuality (head.substring (rootLength));
    // An unknown quality keeps its text, so name() can still write it, but the symbol is marked
    // invalid below.
    symbol.quality = quality != nullptr ? juce::String (quality->stored) : head.substring (rootLength);

    if (slash >= 0)
        symbol.bass = note (text.substring (slash + 1));

    symbol.valid = symbol.root >= 0 && quality != nullptr && (slash < 0 || symbol.bass >= 0);
    return symbol;
}

// An empty quality means a major triad, so even a symbol without a root yields 0, 4, 7; check the
// root first.
juce::Array<int> ChordSymbol::intervals() const
{
    juce::Array<int> result;

    if (auto* q = findQuality (quality))
        for (auto i : q->intervals)
            result.add (i);

    return result;
}

juce::String ChordSymbol::name() const
{
    if (root < 0)
        return "N";

    auto text = spelling (root) + quality;

    if (bass >= 0)
        text << "/" << spelling (bass);

    return text;
}

// Octave 4 starts at MIDI 48 here. C7/E then gives 52 for the bass and 60, 64, 67, 70 above it;
// the extra 12 keeps the chord tones above any bass.
juce::Array<int> ChordSymbol::notes (int octave) const
{
    juce::Array<int> result;

    if (! valid || root < 0)
        return result;

    if (bass >= 0)
        result.add (bass + 12 * octave);

    for (auto i : intervals())
        result.add (root + i + 12 * octave + 12);

    return result;
}
