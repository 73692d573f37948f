#include "document/BeatGrid.h"
#include "document/BeatsText.h"
#include "document/ChordProText.h"
#include "document/JsonSummary.h"
#include "document/LabText.h"

#include "ExternalReader.h"
#include "SongFixture.h"

#include <gtest/gtest.h>

// The research, songbook and machine-readable file forms of a song: what the
// command line writes beside each song, read back.
namespace
{
    using SongFixture::progression;
    using SongFixture::span;

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The progression's 9.6 s on a detected grid in 3/4: nine beats of 0.6 s
    // from the start, then twelve of 0.4 s, the first downbeat on the
    // second beat. Without `places` the grid knows no downbeats.
    juce::Array<TempoPoint> threeFour (bool places = true)
    {
        std::vector<double> times;
        for (int k = 0; k <= 8; ++k)
            times.push_back (0.6 * k);
        for (int k = 1; k <= 12; ++k)
            times.push_back (4.8 + 0.4 * k);
        std::vector<int> inBar;
        for (int k = 0; places && k < (int) times.size(); ++k)
            inBar.push_back ((k + 2) % 3 + 1);
        return BeatGrid::make (times, inBar);
    }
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

// With a beat grid that knows its downbeats the bars are the song's own,
// through a pickup and a change of tempo; without one nothing changes.
TEST (ChordProText, BarsFollowTheDetectedDownbeats)
{
    auto d = progression();
    d.tempo = threeFour();
    // The pickup beat, then bars from 0.6, 2.4, 4.2, 5.6, 6.8, 8.0 and
    // 9.2 s as the beats speed up; the last is cut by the song's end.
    EXPECT_EQ (ChordProText::write (d, 0, 0),
               "{title: song}\n{key: C}\n{tempo: 100}\n{time: 3/4}\n\n"
               "[C]\n[C]\n[Am]\n[Am] [F]\n[F]\n[F] [G]\n[G]\n[G]\n");

    // Lyrics keep their lines; the bars before them are the grid's.
    d.lyrics.add ({ 4.2, "one two three four" });
    EXPECT_EQ (ChordProText::write (d, 0, 0),
               "{title: song}\n{key: C}\n{tempo: 100}\n{time: 3/4}\n\n"
               "[C]\n[C]\n[Am]\n[Am]one [F]two three four\n[F] [G]\n[G]\n[G]\n");

    // No downbeats, a captured tempo map, or no grid: four beats of the
    // detected tempo, as before.
    const auto before = ChordProText::write (progression(), 0, 0);
    auto unplaced = progression();
    unplaced.tempo = threeFour (false);
    auto captured = progression();
    captured.tempo = threeFour();
    captured.captured = true;
    for (const auto& other : { unplaced, captured })
        EXPECT_EQ (ChordProText::write (other, 0, 0), before);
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

// The beat grid and the meter in the summary; none of either without a grid.
TEST (JsonSummary, CarriesTheBeatsAndTheMeter)
{
    auto d = progression();
    d.tempo = threeFour();
    const auto parsed = juce::JSON::parse (JsonSummary::write (d, 0, 0));
    EXPECT_EQ (parsed["meter"].toString(), "3/4");
    const auto* beats = parsed["beats"].getArray();
    ASSERT_NE (beats, nullptr);
    ASSERT_EQ (beats->size(), d.tempo.size());
    for (int k = 0; k < beats->size(); ++k)
    {
        EXPECT_NEAR ((double) (*beats)[k]["time"], d.tempo[k].time, 1e-12) << k;   // as the analysis file writes it
        EXPECT_EQ ((int) (*beats)[k]["beat"], d.tempo[k].barBeat) << k;
    }
    EXPECT_EQ ((int) (*beats)[0]["beat"], 3);
    EXPECT_EQ ((int) (*beats)[1]["beat"], 1);

    // Places unknown: the beats without them and no meter.
    d.tempo = threeFour (false);
    const auto unplaced = juce::JSON::parse (JsonSummary::write (d, 0, 0));
    EXPECT_TRUE (unplaced["meter"].isVoid());
    ASSERT_EQ (unplaced["beats"].size(), d.tempo.size());
    EXPECT_TRUE (unplaced["beats"][4]["beat"].isVoid());
    EXPECT_EQ ((double) unplaced["beats"][4]["time"], 0.6 * 4);

    // A captured tempo map is no beat grid.
    d.tempo = threeFour();
    d.captured = true;
    for (const auto& doc : { d, progression() })
    {
        const auto none = juce::JSON::parse (JsonSummary::write (doc, 0, 0));
        ASSERT_TRUE (none["beats"].isArray());
        EXPECT_EQ (none["beats"].size(), 0);
        EXPECT_TRUE (none["meter"].isVoid());
        EXPECT_TRUE (none.hasProperty ("meter"));
    }
}

//==============================================================================
// The .beats file as mir_eval reads it: labelled events when the places are
// known, plain events when they are not.
TEST (BeatsText, MirEvalReadsTheBeatsAndTheirPlaces)
{
    const auto folder = juce::File::createTempFile ("vorla-beats-test");
    folder.createDirectory();
    const auto script = folder.getChildFile ("read_beats.py");
    script.replaceWithText (R"PY(
import json, sys
import mir_eval
if sys.argv[2] == "labelled":
    times, labels = mir_eval.io.load_labeled_events(sys.argv[1])
else:
    times, labels = mir_eval.io.load_events(sys.argv[1]), []
print(json.dumps({"times": [float(t) for t in times], "labels": list(labels)}))
)PY");

    for (bool places : { true, false })
    {
        SCOPED_TRACE (places);
        auto d = progression();
        d.tempo = threeFour (places);
        d.tempo.getReference (3).time += 0.0123456;   // written to the millisecond
        const auto file = folder.getChildFile ("song.beats");
        ASSERT_TRUE (file.replaceWithText (BeatsText::write (d)));

        const auto run = runReader ({ "/usr/bin/python3", script.getFullPathName(), file.getFullPathName(),
                                      places ? "labelled" : "plain" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto read = juce::JSON::parse (run.output);
        ASSERT_EQ (read["times"].size(), d.tempo.size()) << run.output;
        for (int k = 0; k < d.tempo.size(); ++k)
        {
            EXPECT_NEAR ((double) read["times"][k], d.tempo[k].time, 0.0005) << k;
            if (places)
            {
                EXPECT_EQ (read["labels"][k].toString(), juce::String (d.tempo[k].barBeat)) << k;
            }
        }
        EXPECT_EQ (BeatsText::write (d).upToFirstOccurrenceOf ("\n", false, false), places ? "0.000\t3" : "0.000");
    }
    folder.deleteRecursively();

    // No grid, or a captured tempo map: an empty file.
    auto captured = progression();
    captured.tempo = threeFour();
    captured.captured = true;
    EXPECT_EQ (BeatsText::write (captured), "");
    EXPECT_EQ (BeatsText::write (progression()), "");
}
