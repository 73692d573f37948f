#include "document/ChordDocument.h"
#include "document/Harmony.h"

#include <gtest/gtest.h>

namespace
{
// The chords of a key, spelled for that key; the stored labels are the
// canonical ones the recogniser writes.
TEST (KeySpelling, ChordsAreSpelledWithTheSharpsOrFlatsOfTheKey)
{
    struct Case { const char* key; const char* labels; const char* shown; };
    const Case cases[] = {
        { "Ab",  "Ab C#/F Eb7 Fm Bbm Cm",    "Ab Db/F Eb7 Fm Bbm Cm" },
        { "Fm",  "Fm Bbm C7 C# Eb Ab",       "Fm Bbm C7 Db Eb Ab" },
        { "B",   "B E F#7 Abm C#m Ebm/Bb",   "B E F#7 G#m C#m D#m/A#" },
        { "G#m", "Abm C#m Eb7 E F# B",       "G#m C#m D#7 E F# B" },
        { "F#",  "F# B C# Ebm Abm Bbm",      "F# B C# D#m G#m A#m" },
        { "D#m", "Ebm Abm Bb7 B C# F#",      "D#m G#m A#7 B C# F#" },
        { "C#",  "C# F# Ab7 Bbm Ebm Fm",     "C# F# G#7 A#m D#m Fm" },
        { "A#m", "Bbm Ebm F7 F# Ab C#",      "A#m D#m F7 F# G# C#" },
        // The same pitches read in the flat keys they also name.
        { "Db",  "C# F# Ab7 Bbm",            "Db Gb Ab7 Bbm" },
        { "Bbm", "Bbm Ebm F7 F# Ab C#",      "Bbm Ebm F7 Gb Ab Db" },
        { "Abm", "Abm C#m Eb7",              "Abm Dbm Eb7" },
        { "Ebm", "Ebm Abm Bb7",              "Ebm Abm Bb7" },
        // C and A minor keep the canonical spelling, as without a key.
        { "C",   "C F G7 Bb Ab Eb D7/F#",    "C F G7 Bb Ab Eb D7/F#" },
        { "Am",  "Am Dm E7 F G C#dim",       "Am Dm E7 F G C#dim" },
        { "",    "Db A#m G#",                "C# Bbm Ab" },
        // "No chord" and what does not parse stay exactly as stored.
        { "B",   "N Xyz C#:min",             "N Xyz C#m" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray shown;
        for (const auto& label : juce::StringArray::fromTokens (c.labels, " ", ""))
            shown.add (Harmony::spelled (label, c.key));
        EXPECT_EQ (shown.joinIntoString (" "), juce::String (c.shown)) << "key " << c.key;
    }
}

TEST (KeySpelling, EveryKeyNameGivesItsSignature)
{
    using A = ChordSymbol::Accidentals;
    struct Case { const char* key; A accidentals; };
    const Case cases[] = {
        { "C", A::canonical }, { "Am", A::canonical }, { "", A::canonical }, { "Xyz", A::canonical },
        { "G", A::sharps }, { "D", A::sharps }, { "A", A::sharps }, { "E", A::sharps }, { "B", A::sharps },
        { "F#", A::sharps }, { "C#", A::sharps },
        { "Em", A::sharps }, { "Bm", A::sharps }, { "F#m", A::sharps }, { "C#m", A::sharps },
        { "G#m", A::sharps }, { "D#m", A::sharps }, { "A#m", A::sharps },
        { "F", A::flats }, { "Bb", A::flats }, { "Eb", A::flats }, { "Ab", A::flats }, { "Db", A::flats },
        { "Gb", A::flats }, { "Cb", A::flats },
        { "Dm", A::flats }, { "Gm", A::flats }, { "Cm", A::flats }, { "Fm", A::flats },
        { "Bbm", A::flats }, { "Ebm", A::flats }, { "Abm", A::flats },
        // Names of no real signature are read as their enharmonic key.
        { "G#", A::flats }, { "D#", A::flats }, { "A#", A::flats }, { "Dbm", A::sharps }, { "Gbm", A::sharps },
        { "A:min", A::canonical }, { "E:min", A::sharps }, { " Eb ", A::flats },
        { "C7", A::canonical }, { "G/B", A::canonical },   // chords that are no key
    };

    for (const auto& c : cases)
        EXPECT_EQ (Harmony::accidentals (c.key), c.accidentals) << "'" << c.key << "'";
}

// The key moves with the chords: a song in A transposed up a semitone is in
// Bb and reads in flats; a capo gives the shapes of the capo's key.
TEST (KeySpelling, DisplayedChordsFollowTheKeyMovedWithThem)
{
    struct Case { const char* key; int transpose, capo; const char* labels; const char* shown; };
    const Case cases[] = {
        { "A",  1,   0, "A D E F#m C#m", "Bb Eb F Gm Dm" },
        { "G",  -1,  0, "G C D Em Bm",   "F# B C# D#m A#m" },
        { "Ab", 0,   1, "Ab Db Eb Fm",   "G C D Em" },
        { "Eb", 0,   1, "Eb Ab Bb Cm",   "D G A Bm" },
        { "E",  0,   4, "E A B C#m",     "C F G Am" },
        { "Db", 0,   0, "C# F# G#",      "Db Gb Ab" },     // a chosen key stays as written
        { "Db", 12,  0, "C# F# G#",      "Db Gb Ab" },
        { "B",  -24, 0, "Eb G#m",        "D# G#m" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray shown;
        for (const auto& label : juce::StringArray::fromTokens (c.labels, " ", ""))
            shown.add (Harmony::displayed (label, c.transpose, c.capo, c.key));
        EXPECT_EQ (shown.joinIntoString (" "), juce::String (c.shown))
            << "key " << c.key << " transpose " << c.transpose << " capo " << c.capo;
    }
}

// Without a chosen key the estimate decides; a chosen one wins over it.
TEST (KeySpelling, SongKeyIsTheChoiceElseTheEstimate)
{
    ChordDocument song;
    song.duration = 16;
    const char* labels[] = { "Ab", "C#", "Eb7", "Ab" };
    for (int i = 0; i < 4; ++i)
        song.chords.add ({ i * 4.0, i * 4.0 + 4, labels[i] });

    EXPECT_EQ (Harmony::songKey (song), "Ab");
    EXPECT_EQ (Harmony::displayed ("C#", 0, 0, Harmony::songKey (song)), "Db");

    song.keyOverride = "C#";
    EXPECT_EQ (Harmony::songKey (song), "C#");
    EXPECT_EQ (Harmony::displayed ("Ab", 0, 0, Harmony::songKey (song)), "G#");
    EXPECT_EQ (song.chords[1].label, "C#") << "the stored label is left as it is";
}

// The music list keeps its estimates in a cache: the rule asks it only when
// no key was chosen, and then answers with what it gives.
TEST (KeySpelling, SongKeyAsksForTheEstimateOnlyWithoutAChoice)
{
    ChordDocument song;
    int asked = 0;
    const auto cached = [&asked] { ++asked; return juce::String ("Bbm"); };

    EXPECT_FALSE (Harmony::keyChosen (song));
    EXPECT_EQ (Harmony::songKey (song, cached), "Bbm");
    EXPECT_EQ (asked, 1);

    song.keyOverride = "F#";
    EXPECT_TRUE (Harmony::keyChosen (song));
    EXPECT_EQ (Harmony::songKey (song, cached), "F#");
    EXPECT_EQ (asked, 1) << "a chosen key needs no estimate";
}
} // namespace
