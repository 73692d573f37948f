/*
 * Checks how a chord label is read into root, quality, bass and validity, and what is built on
 * that reading. The first tests take ChordSymbol alone: parse, the note names it accepts, the
 * intervals of a quality, and the notes in a given octave. The last two go through Harmony, which
 * shifts a label by semitones and spells the result anew. The tests are tables of input and
 * expected output and share no state, so a new case is one more row.
 */
#include "document/ChordSymbol.h"
#include "document/Harmony.h"

#include <gtest/gtest.h>

namespace
{
// Root and bass are pitch classes from 0 (C) to 11 (B), with -1 for none. A valid case with root
// -1 is the "no chord" label; an invalid one still lists whatever parts were read before the label
// failed.
struct ParseCase
{
    const char* text;
    bool valid;
    int root;
    int bass;
    const char* quality;
    const char* name;
};

// Names are spelled from the pitch class, not from the text: "Db" has root 1 and comes back as
// "C#", "A#m" has root 10 and comes back as "Bbm". In "Bbb" the root takes one flat, giving 10,
// and the second is left over as the quality "b", which makes the label invalid.
const ParseCase parseCases[] = {
    { "C:maj7",   true,  0,  -1, "maj7", "Cmaj7" },
    { "A:min/C",  true,  9,   0, "m",    "Am/C" },
    { "Db",       true,  1,  -1, "",     "C#" },
    { "A#m",      true,  10, -1, "m",    "Bbm" },
    { "Chdim7",   true,  0,  -1, "m7b5", "Cm7b5" },
    { "Cmin7",    true,  0,  -1, "m7",   "Cm7" },
    { "Cmaj",     true,  0,  -1, "",     "C" },
    { "  Am  ",   true,  9,  -1, "m",    "Am" },
    { "N",        true,  -1, -1, "",     "N" },
    { "N.C.",     true,  -1, -1, "",     "N" },
    { "",         true,  -1, -1, "",     "N" },
    { "Cb",       true,  11, -1, "",     "B" },
    { "B#",       true,  0,  -1, "",     "C" },
    { "E#m",      true,  5,  -1, "m",    "Fm" },
    { "Caug",     true,  0,  -1, "aug",  "Caug" },
    { "C+",       true,  0,  -1, "+",    "C+" },
    { "Dsus",     true,  2,  -1, "sus",  "Dsus" },
    { "Dsus4",    true,  2,  -1, "sus4", "Dsus4" },
    { "F#m7b5",   true,  6,  -1, "m7b5", "F#m7b5" },
    { "C7/E",     true,  0,   4, "7",    "C7/E" },
    { "Bb/D",     true,  10,  2, "",     "Bb/D" },
    { "Gadd9",    true,  7,  -1, "add9", "Gadd9" },
    { "c",        false, -1, -1, "",     "N" },
    { "H",        false, -1, -1, "",     "N" },
    { "Cmaj9",    false, 0,  -1, "maj9", "Cmaj9" },
    { "Cmin6",    false, 0,  -1, "min6", "Cmin6" },
    { "CM7",      false, 0,  -1, "M7",   "CM7" },
    { "C9",       false, 0,  -1, "9",    "C9" },
    { "Am 7",     false, 9,  -1, "m 7",  "Am 7" },
    { "C/H",      false, 0,  -1, "",     "C" },
    { "C/",       false, 0,  -1, "",     "C" },
    { "Bbb",      false, 10, -1, "b",    "Bbb" },
    { "/E",       false, -1,  4, "",     "N" },
    { ":",        false, -1, -1, "",     "N" },
};

// Names the test after its label instead of a byte dump.
void PrintTo (const ParseCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P (ParseTest, ReadsRootQualityBassAndValidity)
{
    const auto& c = GetParam();
    const auto symbol = ChordSymbol::parse (juce::String::fromUTF8 (c.text));

    EXPECT_EQ (symbol.valid, c.valid);
    EXPECT_EQ (symbol.root, c.root);
    EXPECT_EQ (symbol.bass, c.bass);
    EXPECT_EQ (symbol.quality, juce::String (c.quality));
    // The name alone does not show a failure: "C/H" is invalid yet is named "C", so callers have
    // to look at valid as well.
    EXPECT_EQ (symbol.name(), juce::String (c.name));
}

INSTANTIATE_TEST_SUITE_P (Labels, ParseTest, ::testing::ValuesIn (parseCases));

TEST (ChordSymbol, NoteNamesAndRejects)
{
    // One capital letter and at most one accidental make a note. The pitch wraps at the octave, so
    // "Cb" is 0 - 1 = 11 and "B#" is 11 + 1 = 0.
    const std::pair<const char*, int> cases[] = {
        { "C", 0 }, { "C#", 1 }, { "Db", 1 }, { "Cb", 11 }, { "B#", 0 }, { "E#", 5 }, { "Fb", 4 }, { "G", 7 },
        { "", -1 }, { "c", -1 }, { "H", -1 }, { "C##", -1 }, { "Cx", -1 }, { "#", -1 }, { "b", -1 },
    };

    for (auto& [text, pitch] : cases)
        EXPECT_EQ (ChordSymbol::note (text), pitch) << text;
}

TEST (ChordSymbol, IntervalsFollowTheQualityTable)
{
    // Intervals are semitones above the root and are not folded into one octave: the ninth of
    // "Cadd9" is 14, not 2. An unknown quality gives an empty list, even though its root was read.
    const std::pair<const char*, std::vector<int>> cases[] = {
        { "C", { 0, 4, 7 } },           { "Cm", { 0, 3, 7 } },         { "C7", { 0, 4, 7, 10 } },
        { "Cmaj7", { 0, 4, 7, 11 } },   { "Cm7", { 0, 3, 7, 10 } },    { "Cdim", { 0, 3, 6 } },
        { "Cdim7", { 0, 3, 6, 9 } },    { "Cm7b5", { 0, 3, 6, 10 } },  { "Caug", { 0, 4, 8 } },
        { "C+", { 0, 4, 8 } },          { "Csus2", { 0, 2, 7 } },      { "Csus4", { 0, 5, 7 } },
        { "Csus", { 0, 5, 7 } },        { "C6", { 0, 4, 7, 9 } },      { "Cm6", { 0, 3, 7, 9 } },
        { "Cadd9", { 0, 4, 7, 14 } },   { "Cmaj9", {} },
    };

    for (auto& [text, expected] : cases)
    {
        const auto got = ChordSymbol::parse (text).intervals();
        EXPECT_EQ (std::vector<int> (got.begin(), got.end()), expected) << text;
    }
}

TEST (ChordSymbol, NotesPutTheBassAnOctaveBelowTheChord)
{
    // In octave 4 the root C is MIDI note 60. G7 starts at 60 + 7 = 67 and runs up to 67 + 10 = 77
    // without wrapping, while the bass of C/E is 48 + 4 = 52. An invalid label gives no notes, not
    // a partial chord.
    const std::pair<const char*, std::vector<int>> cases[] = {
        { "C", { 60, 64, 67 } },
        { "C/E", { 52, 60, 64, 67 } },
        { "G7", { 67, 71, 74, 77 } },
        { "N", {} },
        { "Cmaj9", {} },
        { "C/H", {} },
    };

    for (auto& [text, expected] : cases)
    {
        const auto got = ChordSymbol::parse (text).notes (4);
        EXPECT_EQ (std::vector<int> (got.begin(), got.end()), expected) << text;
    }

    const auto low = ChordSymbol::parse ("Am").notes (3);
    EXPECT_EQ (std::vector<int> (low.begin(), low.end()), (std::vector<int> { 57, 60, 64 }));
}

TEST (Harmony, ShiftedUsesTheCanonicalSpellingAndLeavesNonChordsAlone)
{
    struct Case { const char* label; int semitones; const char* expected; };
    // Shifts wrap in both directions: C down 17 is -17 + 24 = 7, a G. A shift of 0 still respells
    // a valid chord, but "N.C." and " Cmaj9 " come back character for character, spaces included.
    const Case cases[] = {
        { "Am", -3, "F#m" },  { "Bb/D", 2, "C/E" },   { "Am", 12, "Am" },   { "N", 5, "N" },
        { "Xyz", 3, "Xyz" },  { "C:min", 0, "Cm" },   { "A#m", 0, "Bbm" },  { "C", 14, "D" },
        { "C", -5, "G" },     { "C", -17, "G" },      { " Am ", 0, "Am" },  { " Cmaj9 ", 2, " Cmaj9 " },
        { "", 4, "" },        { "N.C.", 1, "N.C." },  { "C/E", -1, "B/Eb" },
    };

    for (auto& c : cases)
        EXPECT_EQ (Harmony::shifted (c.label, c.semitones), juce::String (c.expected)) << c.label << " " << c.semitones;
}

TEST (Harmony, DisplayedAppliesTransposeMinusCapo)
{
    struct Case { const char* label; double transpose; double capo; const char* expected; };
    // A capo lowers the shape to be played: C with the capo at 3 is 0 - 3 = -3, pitch class 9, an
    // A. Truncation goes towards zero, so -1.9 counts as -1 and gives B, where rounding down would
    // give Bb. NaN counts as no shift.
    const Case cases[] = {
        { "G", 2, 2, "G" },
        { "C", 0, 3, "A" },
        { "C", 2.9, 0, "D" },     // truncated, not rounded
        { "C", -1.9, 0, "B" },
        { "Am/C", 5, 0, "Dm/F" },
        { "N", 3, 1, "N" },
        { "C", std::nan (""), 0, "C" },
    };

    for (auto& c : cases)
        EXPECT_EQ (Harmony::displayed (c.label, c.transpose, c.capo), juce::String (c.expected)) << c.label;
}
} // namespace
