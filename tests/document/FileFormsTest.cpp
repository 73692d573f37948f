#include "document/ChordProText.h"
#include "document/JsonSummary.h"
#include "document/LabText.h"

#include "SongFixture.h"

#include <gtest/gtest.h>

// The research, songbook and machine-readable file forms of a song: what the
// command line writes beside each song, read back.
namespace
{
    using SongFixture::progression;
    using SongFixture::span;

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

//==============================================================================
TEST (LabText, HarteLabelsThatMirEvalReads)
{
    const std::pair<const char*, const char*> cases[] = {
        { "C", "C:maj" },         { "Am", "A:min" },       { "G7", "G:7" },          { "Fmaj7", "F:maj7" },
        { "Dm7", "D:min7" },      { "Bdim", "B:dim" },     { "Bdim7", "B:dim7" },    { "F#m7b5", "F#:hdim7" },
        { "Caug", "C:aug" },      { "C+", "C:aug" },       { "Dsus2", "D:sus2" },    { "Dsus4", "D:sus4" },
        { "Dsus", "D:sus4" },     { "C6", "C:maj6" },      { "Am6", "A:min6" },      { "Cadd9", "C:maj(9)" },
        { "C/E", "C:maj/3" },     { "Am/G", "A:min/b7" },  { "C/C", "C:maj" },       { "Bb/D", "Bb:maj/3" },
        { "N", "N" },             { "", "N" },             { "Cmaj9", "X" },         { "A:min", "A:min" },
    };
    for (const auto& [ours, harte] : cases)
        EXPECT_EQ (LabText::harte (ours), harte) << ours;
}

TEST (LabText, LinesAtSoundingPitch)
{
    auto d = progression();
    d.chords.set (0, span (0.0, 2.4, "N"));
    EXPECT_EQ (LabText::write (d, 0),
               "0.000000 2.400000 N\n2.400000 4.800000 A:min\n4.800000 7.200000 F:maj\n7.200000 9.600000 G:maj\n");
    // Transposition moves what sounds; F# minor is A minor three semitones down.
    EXPECT_TRUE (LabText::write (d, -3).contains ("2.400000 4.800000 F#:min\n"));
    EXPECT_TRUE (LabText::write (d, 2).contains ("7.200000 9.600000 A:maj\n"));
}

//==============================================================================
TEST (ChordProText, ChordsInTheLyricLinesAndABarLineElsewhere)
{
    auto d = progression();
    d.artist = "Band";
    d.lyrics.add ({ 2.7, "one two three four" });    // sung over Am; F comes in at 4.8, inside "four"
    d.lyrics.add ({ 5.4, "five six" });              // to the end: G at 7.2 falls in "five", nearer to "six"
    d.lyrics.add ({ -1, utf8 ("无时间的一行") });

    // Before the first line: one chord line, as the bar line at 2.4 lies
    // closer than a quarter bar to 2.7; Am begins within an eighth of a bar
    // of the line's start, so the line starts with it.
    EXPECT_EQ (ChordProText::write (d, 0, 0),
               utf8 ("{title: song}\n{artist: Band}\n{key: C}\n{tempo: 100}\n\n"
                     "[C] [Am]\n"
                     "[Am]one two three [F]four\n"
                     "[F]five [G]six\n"
                     "\n{comment: 歌词（未标记时间）}\n无时间的一行\n"));

    // Without lyrics: one line per bar (the bar lines fall a hair before the
    // changes in floating point); capo 3 shows the shapes and says so.
    auto bare = progression();
    bare.chords.set (0, span (0.0, 2.4, "N"));
    EXPECT_EQ (ChordProText::write (bare, 0, 3),
               "{title: song}\n{key: F#m}\n{capo: 3}\n{tempo: 100}\n\n[N.C.]\n[F#m]\n[D]\n[E]\n");
}

// A line marked at the song's end (where the lyrics editor pulls a late mark)
// or after it (a file whose audio was cut) is still part of the song.
TEST (ChordProText, LinesAtOrAfterTheEndAreSungLast)
{
    auto d = progression();
    d.lyrics.add ({ 2.7, "one" });
    d.lyrics.add ({ 9.6, "at the end" });
    d.lyrics.add ({ 12.0, "after it" });

    const auto lines = juce::StringArray::fromLines (ChordProText::write (d, 0, 0).trimEnd());
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[lines.size() - 2], "at the end");
    EXPECT_EQ (lines[lines.size() - 1], "after it");
    EXPECT_TRUE (lines.contains ("[G]")) << "the bars before the end are all there";
}

// Up eight semitones C, Am, F, G is Ab, Fm, Db, Eb: the key of Ab names
// its black keys with flats, in both exports.
TEST (ChordProText, ChordsAreSpelledForTheKey)
{
    const auto text = ChordProText::write (progression(), 8, 0);
    EXPECT_TRUE (text.contains ("{key: Ab}")) << text;
    EXPECT_TRUE (text.contains ("[Db]")) << text;
    EXPECT_FALSE (text.contains ("#")) << text;

    const auto json = juce::JSON::parse (JsonSummary::write (progression(), 8, 0));
    EXPECT_EQ (json["key"].toString(), "Ab");
    EXPECT_EQ (json["spans"][2]["label"].toString(), "Db");

    // Down one, the song is in B: Am becomes G#m, not Abm.
    const auto down = juce::JSON::parse (JsonSummary::write (progression(), -1, 0));
    EXPECT_EQ (down["key"].toString(), "B");
    EXPECT_EQ (down["spans"][1]["label"].toString(), "G#m");
}

//==============================================================================
TEST (JsonSummary, ReadsBackToTheDocumentsValues)
{
    auto d = progression();
    d.chords.set (0, span (0.0, 2.4000000001, "C"));
    const auto parsed = juce::JSON::parse (JsonSummary::write (d, 0, 0));
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed["file"].toString(), "/music/song.wav");
    EXPECT_EQ ((double) parsed["duration"], 9.6);
    EXPECT_EQ (parsed["key"].toString(), "C");
    EXPECT_EQ ((double) parsed["detectedBpm"], 100.0);
    EXPECT_TRUE ((bool) parsed["tempoStable"]);
    const auto* spans = parsed["spans"].getArray();
    ASSERT_NE (spans, nullptr);
    ASSERT_EQ (spans->size(), 4);
    EXPECT_EQ ((double) (*spans)[0]["end"], 2.4000000001);
    EXPECT_EQ ((*spans)[1]["label"].toString(), "Am");
    EXPECT_TRUE ((bool) (*spans)[1]["review"]);
    EXPECT_FALSE ((bool) (*spans)[2]["review"]);

    // Transposed like the chart; what was not found is null.
    auto none = progression();
    none.detectedBpm = 0;
    none.chords.clear();
    none.chords.add (span (0, 9.6, "N"));
    const auto empty = juce::JSON::parse (JsonSummary::write (none, 0, 0));
    EXPECT_TRUE (empty["key"].isVoid());
    EXPECT_TRUE (empty["detectedBpm"].isVoid());
    const auto up = juce::JSON::parse (JsonSummary::write (progression(), 2, 0));
    EXPECT_EQ (up["key"].toString(), "D");
    EXPECT_EQ (up["spans"][1]["label"].toString(), "Bm");
}
