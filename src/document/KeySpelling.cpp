#include "document/Harmony.h"
#include "document/ChordDocument.h"

namespace
{
constexpr char letters[] = "CDEFGAB";
constexpr int naturals[] = { 0, 2, 4, 5, 7, 9, 11 };

// The note `pitchClass` written on a letter (0 = C .. 6 = B), or empty when
// that needs a double accidental or is one of Cb, Fb, E#, B#, which chord
// charts do not use.
juce::String onLetter (int pitchClass, int letter)
{
    const int diff = ((pitchClass - naturals[letter]) % 12 + 12) % 12;
    juce::String name = juce::String::charToString ((juce::juce_wchar) letters[letter]);
    if (diff == 1)
        name << "#";
    else if (diff == 11)
        name << "b";
    else if (diff != 0)
        return {};
    return (name == "Cb" || name == "Fb" || name == "E#" || name == "B#") ? juce::String() : name;
}

// Letters above the tonic for each semitone above it, read as the degrees a
// song in that key meets most: 1, b2, 2, b3, 3, 4, #4, 5, b6, 6, b7, 7. The
// same in minor keys: their raised sixth and seventh are 6 and 7.
constexpr int degreeLetters[] = { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };

struct Tonic
{
    int pitchClass = -1;
    int letter = 0;
    ChordSymbol::Accidentals accidentals = ChordSymbol::Accidentals::canonical;
};

Tonic tonicOf (const juce::String& key)
{
    Tonic tonic;
    const auto symbol = ChordSymbol::parse (key);
    tonic.accidentals = Harmony::accidentals (key);
    if (! symbol.valid || symbol.root < 0 || symbol.bass >= 0 || (symbol.quality.isNotEmpty() && symbol.quality != "m"))
        return tonic;
    // The tonic as its signature writes it: a "G#" key is read as Ab.
    tonic.pitchClass = symbol.root;
    tonic.letter = juce::String (letters).indexOfChar (ChordSymbol::spelling (symbol.root, tonic.accidentals)[0]);
    return tonic;
}

juce::String noteIn (int pitchClass, const Tonic& tonic)
{
    if (tonic.pitchClass < 0)
        return ChordSymbol::spelling (pitchClass);
    const int above = ((pitchClass - tonic.pitchClass) % 12 + 12) % 12;
    const auto name = onLetter (pitchClass, (tonic.letter + degreeLetters[above]) % 7);
    return name.isNotEmpty() ? name : ChordSymbol::spelling (pitchClass, tonic.accidentals);
}

// A bass that is a tone of the chord is written as that tone (D7/F#: the
// third of D is an F), else as a note of the key.
juce::String bassIn (const ChordSymbol& symbol, const juce::String& rootName, const Tonic& tonic)
{
    const int above = ((symbol.bass - symbol.root) % 12 + 12) % 12;
    const auto tones = symbol.intervals();
    int steps = degreeLetters[above];
    if (tones.contains (above) && (above == 6 || above == 8))
        steps = 4;   // a diminished or augmented fifth
    const int rootLetter = juce::String (letters).indexOfChar (rootName[0]);
    if (rootLetter >= 0 && (tones.contains (above) || tones.contains (above + 12)))
        if (const auto name = onLetter (symbol.bass, (rootLetter + steps) % 7); name.isNotEmpty())
            return name;
    return noteIn (symbol.bass, tonic);
}
} // namespace

namespace Harmony
{
bool keyChosen (const ChordDocument& document)
{
    return document.keyOverride.isNotEmpty();
}

juce::String songKey (const ChordDocument& document, const std::function<juce::String()>& estimated)
{
    return keyChosen (document) ? document.keyOverride : estimated();
}

juce::String songKey (const ChordDocument& document)
{
    return songKey (document, [&document] { return estimate (document); });
}

ChordSymbol::Accidentals accidentals (const juce::String& key)
{
    using Accidentals = ChordSymbol::Accidentals;
    const auto symbol = ChordSymbol::parse (key);

    if (! symbol.valid || symbol.root < 0 || symbol.bass >= 0 || (symbol.quality.isNotEmpty() && symbol.quality != "m"))
        return Accidentals::canonical;

    // Sharps in the signature of the major key (or the relative major of a
    // minor one), counted round the circle of fifths: C 0, G 1 … C# 7, G# 8.
    const int major = symbol.quality == "m" ? (symbol.root + 3) % 12 : symbol.root;
    const int sharps = major * 7 % 12;
    const int flats = (12 - sharps) % 12;

    if (sharps == 0)
        return Accidentals::canonical;

    const auto written = key.trim()[1];

    if (written == '#')
        return sharps <= 7 ? Accidentals::sharps : Accidentals::flats;
    if (written == 'b')
        return flats <= 7 ? Accidentals::flats : Accidentals::sharps;

    // A plain letter: the keys G to B (E and B minor) have sharps, F (D, G,
    // C, F minor) flats.
    return sharps <= 5 ? Accidentals::sharps : Accidentals::flats;
}

juce::String keyShifted (const juce::String& key, int semitones)
{
    return semitones % 12 == 0 ? key : shifted (key, semitones);
}

juce::String nameIn (const ChordSymbol& symbol, const juce::String& key)
{
    if (symbol.root < 0)
        return "N";

    const auto tonic = tonicOf (key);
    const auto root = noteIn (symbol.root, tonic);
    auto text = root + symbol.quality;
    if (symbol.bass >= 0)
        text << "/" << bassIn (symbol, root, tonic);
    return text;
}

juce::String spelled (const juce::String& label, const juce::String& key)
{
    const auto symbol = ChordSymbol::parse (label);

    if (! symbol.valid || symbol.root < 0)
        return label;

    return nameIn (symbol, key);
}
} // namespace Harmony
