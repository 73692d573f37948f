/*
 * Sets a song and the transpose and capo parameters on a processor, then checks the chord names it
 * shows and the MIDI files it writes. The document goes in through replace; the results come back
 * from displayedChord, from message or from the notes read out of the file. Shown names follow
 * both parameters and the key, while exported notes follow the transposition alone.
 */
#include "MidiNotes.h"
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    ChordDocument amOnly()
    {
        ChordDocument doc;
        doc.duration = 4.0;
        ChordSpan span;
        span.start = 0.0;
        span.end = 2.0;
        span.label = "Am";
        doc.chords.add (span);
        return doc;
    }
}

TEST (Display, TransposeAndCapoShapeTheShownChord)
{
    ChordProcessor p;
    struct Case { float transpose, capo; const char* label; const char* shown; };
    // The shift is transpose minus capo: C with capo 3 goes three semitones down to A, and G7 with
    // 5 and 2 goes three up to Bb7. In a slash chord the bass moves with the root.
    const Case cases[] = {
        { 0, 0, "Am", "Am" },
        { 2, 0, "C/E", "D/F#" },
        { 0, 3, "C", "A" },
        { 5, 2, "G7", "Bb7" },
        { 0, 0, "N", "N" },
    };
    for (const auto& c : cases)
    {
        // Both are set for each case because the processor is shared; a value left out would carry
        // over from the case before.
        p.setParameterValue ("transpose", c.transpose);
        p.setParameterValue ("capo", c.capo);
        EXPECT_EQ (p.displayedChord (c.label), c.shown) << c.label << " transpose " << c.transpose << " capo " << c.capo;
    }
}

// The chord list and the timeline name chords for the song's key as it is
// now: the estimate, a key the user chose (even right after choosing it),
// and both moved by the transposition and the capo.
TEST (Display, ChordsAreSpelledForTheSongsKey)
{
    ChordProcessor p;
    ChordDocument song;
    song.duration = 16.0;
    for (const auto* label : { "Ab", "C#", "Eb7", "Ab" })
    {
        ChordSpan span;
        // The count of spans already added gives the start, so the chords lie end to end at 0, 4,
        // 8 and 12 s.
        span.start = song.chords.size() * 4.0;
        span.end = span.start + 4.0;
        span.label = label;
        song.chords.add (span);
    }
    p.replace (song, false);

    EXPECT_EQ (p.displayedChord ("C#"), "Db");
    p.setParameterValue ("transpose", 3.0f);
    EXPECT_EQ (p.displayedChord ("C#"), "E");
    EXPECT_EQ (p.displayedChord ("Ab"), "B");
    p.setParameterValue ("capo", 1.0f);
    EXPECT_EQ (p.displayedChord ("Eb7"), "F7");   // two up: shapes in Bb

    // Back to zero, so that only the chosen key can change the spelling from here on.
    p.setParameterValue ("transpose", 0.0f);
    p.setParameterValue ("capo", 0.0f);
    p.setKey ("C#");
    EXPECT_EQ (p.displayedChord ("Ab"), "G#");
    p.undo();
    EXPECT_EQ (p.displayedChord ("Ab"), "Ab");
}

TEST (Export, WritesWithTheCurrentParametersAndReports)
{
    ChordProcessor p;
    p.replace (amOnly(), false);

    const auto file = juce::File::createTempFile (".mid");
    ASSERT_TRUE (p.exporting (file));
    EXPECT_EQ (p.message(), utf8 ("MIDI 已导出。请拖到 MIDI 轨，添加乐器；对齐原音频起点。"));
    EXPECT_EQ (midiNotesIn (file), juce::Array<int> ({ 57, 60, 64 }));

    p.setParameterValue ("transpose", 14.0f);
    p.setParameterValue ("capo", 5.0f);
    ASSERT_TRUE (p.exporting (file));
    // A C E, 57 60 64, moves up 14 to 71 74 78; had capo 5 counted as well, it would be 66 69 73.
    EXPECT_EQ (midiNotesIn (file), juce::Array<int> ({ 71, 74, 78 })) << "transposed up to Bm; the capo does not apply";
    file.deleteFile();

    ChordProcessor empty;
    const auto nothing = juce::File::createTempFile (".mid");
    EXPECT_FALSE (empty.exporting (nothing));
    EXPECT_EQ (empty.message(), utf8 ("没有可导出的和弦音符，或文件无法写入。"));
}

TEST (Export, DragFilesAreFreshFilesInTheCacheFolder)
{
    ChordProcessor p;
    p.replace (amOnly(), false);

    // Nothing changes between the two calls, so the different names come from the call itself and
    // not from the song.
    const auto first = p.dragFile();
    const auto second = p.dragFile();
    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getParentDirectory(), ChordProcessor::cacheFolder());
    EXPECT_EQ (ChordProcessor::cacheFolder().getFileName(), "VORLA-Chord");
    // The user's own folder, never a fixed name in the shared /tmp.
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto expectedParent = runtime.isNotEmpty() ? juce::File (runtime)
                                                     : juce::File ("~/.cache");
    EXPECT_EQ (ChordProcessor::cacheFolder().getParentDirectory(), expectedParent);
    EXPECT_TRUE (first.getFileName().matchesWildcard ("VORLA-Chords-????????????????????????????????.mid", false))
        << first.getFileName();
    first.deleteFile();
    second.deleteFile();

    ChordProcessor empty;
    EXPECT_EQ (empty.dragFile(), juce::File());
}
