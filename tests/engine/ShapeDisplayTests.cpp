#include "MidiNotes.h"
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
    ChordDocument song (std::initializer_list<const char*> labels)
    {
        ChordDocument doc;
        double t = 0;
        for (const char* label : labels)
        {
            ChordSpan span;
            span.start = t;
            span.end = t + 2.0;
            span.label = label;
            doc.chords.add (span);
            t += 2.0;
        }
        doc.duration = t;
        return doc;
    }
}

// The player's view of a chord: its name and its shape follow the
// transposition, the capo, the instrument and the simplified reading; the
// document keeps the chords as they are.
TEST (ShapeDisplay, NameAndShapeFollowTransposeCapoInstrumentAndSimplify)
{
    ChordProcessor p;
    p.replace (song ({ "C/E", "Gmaj7" }), false);

    struct Case { float transpose, capo, instrument; bool simplify; const char* label; const char* name; const char* shape; };
    const Case cases[] = {
        { 0, 0, 0, false, "Gmaj7", "Gmaj7", "320002" },
        { 0, 0, 0, true,  "Gmaj7", "G",     "320003" },
        { 0, 0, 0, true,  "C/E",   "C",     "x32010" },
        { 3, 3, 0, false, "C/E",   "C/E",   "032010" },
        { 2, 0, 1, true,  "Gmaj7", "A",     "2100" },
        { 0, 5, 2, false, "C/E",   "G/B",   "E3 C4 E4 G4" },
    };
    for (const auto& c : cases)
    {
        p.setParameterValue ("transpose", c.transpose);
        p.setParameterValue ("capo", c.capo);
        p.setParameterValue ("instrument", c.instrument);
        p.setParameterValue ("simplify", c.simplify ? 1.0f : 0.0f);
        EXPECT_EQ (p.displayedChord (c.label), c.name) << c.label;
        EXPECT_EQ (p.displayedShape (c.label).text(), c.shape) << c.label;
    }
    EXPECT_EQ (p.document().chords[0].label, "C/E");
}

TEST (ShapeDisplay, PianoPlaysTheSoundingChordWhateverTheCapo)
{
    ChordProcessor p;
    p.setParameterValue ("instrument", 2);
    p.setParameterValue ("capo", 5);
    EXPECT_EQ (p.instrument(), Instrument::piano);
    // The name shown is the capo shape (G/B); the keys are the sounding C/E.
    EXPECT_EQ (p.displayedShape ("C/E").text(), "E3 C4 E4 G4");
}

// The chart and the exports read the simplified chords; the saved analysis
// never does.
TEST (ShapeDisplay, SimplifiedExportsLeaveTheAnalysisWhole)
{
    ChordProcessor p;
    p.replace (song ({ "Cmaj7", "Am7" }), false);
    p.setParameterValue ("simplify", 1.0f);

    EXPECT_EQ (p.exportDocument().chords[0].label, "C");
    EXPECT_EQ (p.exportDocument().chords[1].label, "Am");
    EXPECT_EQ (p.chartDocument().chords[0].label, "Cmaj7");
    EXPECT_EQ (p.document().chords[1].label, "Am7");

    const auto file = juce::File::createTempFile (".mid");
    ASSERT_TRUE (p.exporting (file));
    // C and Am as block chords, without Cmaj7's B (59) or Am7's G (67).
    EXPECT_EQ (midiNotesIn (file), juce::Array<int> ({ 48, 52, 55, 57, 60, 64 }));
    file.deleteFile();
}

// "推荐变调夹" puts the capo on as one step: undo takes it off again, and
// only that; a capo moved by hand is no step of its own.
TEST (ShapeDisplay, CapoIsOneUndoStep)
{
    ChordProcessor p;
    p.replace (song ({ "Eb", "Cm" }), false);
    p.setParameterValue ("capo", 1);
    const auto before = ChordProcessorTestAccess::undoDepth (p);

    p.applyCapo (3);
    EXPECT_FLOAT_EQ (p.parameterValue ("capo"), 3.0f);
    EXPECT_EQ (p.document().capoFret, 3);
    EXPECT_EQ (p.displayedChord ("Eb"), "C");
    EXPECT_EQ (ChordProcessorTestAccess::undoDepth (p), before + 1);

    p.applyCapo (3);
    EXPECT_EQ (ChordProcessorTestAccess::undoDepth (p), before + 1) << "the same fret again is no step";

    auto edited = p.document();
    edited.chords.getReference (1).label = "Cm7";
    p.replace (edited, true);

    p.undo();
    EXPECT_EQ (p.document().chords[1].label, "Cm");
    EXPECT_FLOAT_EQ (p.parameterValue ("capo"), 3.0f) << "undoing an edit leaves the capo";
    p.undo();
    EXPECT_FLOAT_EQ (p.parameterValue ("capo"), 1.0f);
    EXPECT_EQ (p.document().capoFret, 1);
    EXPECT_EQ (p.displayedChord ("Eb"), "D");
}
