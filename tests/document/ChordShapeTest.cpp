#include "document/CapoAdvice.h"
#include "document/ChordShape.h"
#include "document/SimpleChords.h"
#include "recogniser/ChordDictionary.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
std::set<int> classesOf (const std::vector<int>& notes)
{
    std::set<int> classes;
    for (int note : notes)
        classes.insert (note % 12);
    return classes;
}

std::set<int> classesOf (const ChordSymbol& chord)
{
    std::set<int> classes;
    for (int interval : chord.intervals())
        classes.insert ((chord.root + interval) % 12);
    if (chord.bass >= 0)
        classes.insert (chord.bass);
    return classes;
}

// Each string's note worked out from the tuning, independently of the
// shape's own list of notes.
std::vector<int> playedNotes (const ChordShape& shape)
{
    std::vector<int> notes;
    const auto tuning = ChordShapes::tuning (shape.instrument);
    for (size_t s = 0; s < shape.frets.size(); ++s)
        if (shape.frets[s] >= 0)
            notes.push_back (tuning[s] + shape.frets[s]);
    return notes;
}

// A hand can hold it: fretted notes within four frets, four fingers at most
// with the barre counted once, and a finger on every fretted string.
void expectPlayable (const ChordShape& shape, const juce::String& label)
{
    int lowest = 99, highest = 0;
    std::set<int> fingers;
    for (size_t s = 0; s < shape.frets.size(); ++s)
    {
        const int fret = shape.frets[s];
        if (fret <= 0)
        {
            EXPECT_EQ (shape.fingers[s], 0) << label;
            continue;
        }
        lowest = std::min (lowest, fret);
        highest = std::max (highest, fret);
        EXPECT_GE (shape.fingers[s], 1) << label;
        EXPECT_LE (shape.fingers[s], 4) << label;
        const bool underBarre = shape.barreFret == fret && (int) s >= shape.barreFrom && (int) s <= shape.barreTo;
        if (! underBarre)
            EXPECT_TRUE (fingers.insert (shape.fingers[s]).second) << label << " finger used twice: " << shape.text();
    }
    if (highest > 0)
        EXPECT_LE (highest - lowest, 3) << label << " " << shape.text();
    EXPECT_LE ((int) fingers.size() + (shape.barreFret > 0 ? 1 : 0), 4) << label << " " << shape.text();
}
} // namespace

// Every label the recogniser can give, in all twelve roots, on both fretted
// instruments: exactly the chord's notes, the bass of a slash chord at the
// bottom (a guitar's root too), and a hand that can hold it. The piano plays
// exactly those notes with the bass lowest.
TEST (ChordShapes, EveryDictionaryChordHasAPlayableShapeOfExactlyItsNotes)
{
    std::vector<float> profiles;
    std::vector<std::vector<int>> noteLists;
    const auto labels = Recogniser::chordDictionary (&profiles, &noteLists, 0.0f, 0.0f);
    ASSERT_EQ ((int) labels.size(), Recogniser::chordCount);

    for (const auto& text : labels)
    {
        const juce::String label (text);
        const auto chord = ChordSymbol::parse (label);
        if (label == "N")
            continue;
        ASSERT_TRUE (chord.valid) << text;

        for (auto instrument : { Instrument::guitar, Instrument::ukulele })
        {
            const auto shape = ChordShapes::shape (label, instrument);
            ASSERT_TRUE (shape.found()) << text << " on " << ChordShapes::word (instrument);
            const auto notes = playedNotes (shape);
            EXPECT_EQ (notes, shape.notes) << text;
            // The open C7 players know (x32310) leaves its fifth out, as a
            // hand-chosen shape may; a worked-out shape never does.
            auto wanted = classesOf (chord);
            if (shape.standard && classesOf (notes) != wanted)
                wanted.erase ((chord.root + 7) % 12);
            EXPECT_EQ (classesOf (notes), wanted) << text << " " << shape.text();
            const int bottom = *std::min_element (notes.begin(), notes.end()) % 12;
            if (chord.bass >= 0)
                EXPECT_EQ (bottom, chord.bass) << text << " " << shape.text();
            else if (instrument == Instrument::guitar)
                EXPECT_EQ (bottom, chord.root) << text << " " << shape.text();
            expectPlayable (shape, label);
        }

        const auto piano = ChordShapes::shape (label, Instrument::piano);
        ASSERT_TRUE (piano.found()) << text;
        EXPECT_EQ (classesOf (piano.notes), classesOf (chord)) << text;
        EXPECT_EQ (piano.notes.size(), (size_t) chord.intervals().size() + (chord.bass >= 0 ? 1 : 0)) << text;
        EXPECT_TRUE (std::is_sorted (piano.notes.begin(), piano.notes.end())) << text;
        EXPECT_EQ (piano.notes.front() % 12, chord.bass >= 0 ? chord.bass : chord.root) << text;
    }
}

TEST (ChordShapes, OpenShapesComeOutAsPlayersKnowThem)
{
    const std::pair<const char*, const char*> guitar[] = {
        { "C", "x32010" },  { "A", "x02220" },  { "G", "320003" },  { "E", "022100" },  { "D", "xx0232" },
        { "Am", "x02210" }, { "Em", "022000" }, { "Dm", "xx0231" },
        { "C7", "x32310" }, { "A7", "x02020" }, { "G7", "320001" }, { "E7", "020100" }, { "D7", "xx0212" },
        { "Am7", "x02010" }, { "Em7", "020000" }, { "Dm7", "xx0211" },
    };
    for (const auto& [label, frets] : guitar)
    {
        const auto shape = ChordShapes::shape (label, Instrument::guitar);
        EXPECT_EQ (shape.text(), frets) << label;
        EXPECT_EQ (shape.baseFret(), 1) << label;
        EXPECT_TRUE (shape.standard) << label;
        // Easier than any barre chord: three fingers at most, no stretch.
        EXPECT_LT (ChordShapes::difficulty (shape), 5.0) << label;
    }

    const std::pair<const char*, const char*> ukulele[] = {
        { "C", "0003" }, { "Am", "2000" }, { "F", "2010" }, { "G", "0232" }, { "G7", "0212" }, { "D", "2220" },
    };
    for (const auto& [label, frets] : ukulele)
        EXPECT_EQ (ChordShapes::shape (label, Instrument::ukulele).text(), frets) << label;

    // The first fingers of C: ring on the A string, middle on D, index on B.
    EXPECT_EQ (ChordShapes::shape ("C", Instrument::guitar).fingers, (std::vector<int> { 0, 3, 2, 0, 1, 0 }));
}

TEST (ChordShapes, MovableShapesBarresAndTheLookUpLine)
{
    // Chords with no open shape: the barre shapes songbooks print, on the
    // E string's root (F#) and on the A string's (C#), worked out by the
    // search rather than looked up.
    const auto fSharp = ChordShapes::shape ("F#", Instrument::guitar);
    EXPECT_FALSE (fSharp.standard);
    EXPECT_EQ (fSharp.text(), "244322");
    EXPECT_EQ (fSharp.fingers, (std::vector<int> { 1, 3, 4, 2, 1, 1 }));
    EXPECT_EQ (std::make_tuple (fSharp.barreFret, fSharp.barreFrom, fSharp.barreTo), std::make_tuple (2, 0, 5));
    const auto cSharp = ChordShapes::shape ("C#", Instrument::guitar);
    EXPECT_EQ (cSharp.text(), "x46664");
    EXPECT_EQ (std::make_tuple (cSharp.barreFret, cSharp.barreFrom, cSharp.barreTo), std::make_tuple (4, 1, 5));
    EXPECT_EQ (ChordShapes::shape ("F", Instrument::guitar).text(), "133211");
    EXPECT_GT (ChordShapes::difficulty (fSharp), ChordShapes::difficulty (ChordShapes::shape ("E", Instrument::guitar)) + 3);

    // High on the neck: the diagram starts at the shape's lowest fret, and
    // the look-up line puts two-digit frets in parentheses.
    ChordShape high;
    high.instrument = Instrument::guitar;
    high.frets = { -1, 10, 12, 12, 12, 10 };
    high.notes = { 55, 62, 67, 71, 74 };
    EXPECT_EQ (high.text(), "x(10)(12)(12)(12)(10)");
    EXPECT_EQ (high.baseFret(), 10);

    EXPECT_EQ (ChordShapes::shape ("C", Instrument::piano).text(), "C4 E4 G4");
    EXPECT_EQ (ChordShapes::shape ("Eb", Instrument::piano).text(), "Eb4 G4 Bb4");
    EXPECT_EQ (ChordShapes::shape ("F#", Instrument::piano).text(), "F#4 A#4 C#5");
    EXPECT_EQ (ChordShapes::shape ("Db", Instrument::piano).text(), "Db4 F4 Ab4");
    EXPECT_EQ (ChordShapes::shape ("C/E", Instrument::piano).text(), "E3 C4 E4 G4");
    EXPECT_EQ (ChordShapes::shape ("Bm7b5", Instrument::piano).text(), "B3 D4 F4 A4");

    for (const char* none : { "N", "", "H7", "Cxyz", "C/Q" })
        for (auto instrument : { Instrument::guitar, Instrument::ukulele, Instrument::piano })
        {
            const auto shape = ChordShapes::shape (none, instrument);
            EXPECT_FALSE (shape.found()) << none;
            EXPECT_EQ (shape.text(), "") << none;
        }
}

// Chords a user types beyond the recogniser's: sounded in full where four
// fingers can, else without their fifth; never a wrong note.
TEST (ChordShapes, TypedChordsBeyondTheDictionary)
{
    for (const char* label : { "Csus2", "Dsus4", "Gadd9", "Bbdim7", "F#sus4", "Ebaug", "Cmaj7/D", "Am/G", "E7/D" })
        for (auto instrument : { Instrument::guitar, Instrument::ukulele })
        {
            const auto chord = ChordSymbol::parse (label);
            const auto shape = ChordShapes::shape (label, instrument);
            ASSERT_TRUE (shape.found()) << label;
            auto expected = classesOf (chord);
            const auto got = classesOf (shape.notes);
            if (got != expected)
                expected.erase ((chord.root + 7) % 12);
            EXPECT_EQ (got, expected) << label << " " << shape.text();
            expectPlayable (shape, label);
        }
}

TEST (SimpleChords, ReadingForBeginners)
{
    const std::pair<const char*, const char*> cases[] = {
        { "C", "C" },        { "Cmaj7", "C" },   { "C6", "C" },     { "Cadd9", "C" },  { "Csus4", "C" },
        { "Csus2", "C" },    { "Caug", "C" },    { "C7", "C7" },    { "C7/E", "C7" },  { "C/E", "C" },
        { "Am", "Am" },      { "Am7", "Am" },    { "Am6", "Am" },   { "Bdim", "Bm" },  { "Bm7b5", "Bm" },
        { "Bbdim7", "Bbm" }, { "F#m7b5/E", "F#m" }, { "Db/F", "C#" }, { "N", "N" },    { "H7", "H7" },
    };
    for (const auto& [label, simple] : cases)
        EXPECT_EQ (SimpleChords::label (label), juce::String (simple)) << label;

    ChordDocument doc;
    doc.duration = 4;
    doc.chords.add ({ 0, 2, "C/E" });
    doc.chords.add ({ 2, 4, "Gmaj7" });
    doc.title = "Song";
    const auto simple = SimpleChords::document (doc);
    EXPECT_EQ (simple.chords[0].label, "C");
    EXPECT_EQ (simple.chords[1].label, "G");
    EXPECT_EQ (simple.chords[1].end, 4.0);
    EXPECT_EQ (simple.title, "Song");
    EXPECT_EQ (doc.chords[0].label, "C/E");
}

// A song in Eb as players meet it: Eb, Cm, Gm, Ab, Bb. With the capo on the
// third fret it is C, Am, Em, F, G, the open shapes every guitarist knows;
// on the first or sixth fret minor barres remain; without a capo every chord
// is a barre.
TEST (CapoAdvice, RanksAsAGuitaristWould)
{
    ChordDocument doc;
    doc.duration = 40;
    const char* progression[] = { "Eb", "Cm", "Gm", "Ab", "Bb", "Eb", "Ab", "Bb" };
    double t = 0;
    for (const char* label : progression)
    {
        doc.chords.add ({ t, t + 5, label });
        t += 5;
    }

    const auto ranked = CapoAdvice::rank (doc, 0, Instrument::guitar);
    ASSERT_EQ (ranked.size(), 8u);
    EXPECT_EQ (ranked[0].capo, 3);
    auto place = [&] (int capo)
    {
        return std::find_if (ranked.begin(), ranked.end(), [capo] (const auto& s) { return s.capo == capo; }) - ranked.begin();
    };
    EXPECT_LT (place (3), place (1));
    EXPECT_LT (place (3), place (6));
    EXPECT_LT (place (1), place (0));
    EXPECT_LT (place (6), place (0));
    EXPECT_TRUE (ranked[0].reason.contains (juce::String::fromUTF8 ("第 3 品"))) << ranked[0].reason;
    EXPECT_TRUE (ranked[0].reason.startsWith (juce::String::fromUTF8 ("变调夹第 3 品：C、Am、Em、F、G 指型，1 个横按和弦（F，占 25% 时长）")))
        << ranked[0].reason;
    const auto none = std::find_if (ranked.begin(), ranked.end(), [] (const auto& s) { return s.capo == 0; });
    EXPECT_TRUE (none->reason.startsWith (juce::String::fromUTF8 ("不夹变调夹：Eb、Cm、Gm、Ab、Bb 指型，5 个横按和弦"))) << none->reason;

    // The song transposed up two semitones is in F: the same shapes with
    // the capo two frets higher.
    EXPECT_EQ (CapoAdvice::rank (doc, 2, Instrument::guitar)[0].capo, 5);

    EXPECT_TRUE (CapoAdvice::rank (ChordDocument(), 0, Instrument::guitar).empty());
}
