#include "engine/PracticeBeats.h"
#include "document/BeatGrid.h"

#include <gtest/gtest.h>

// The click's beats and the count-in's plan, from the document alone.

namespace
{
    ChordDocument song (double duration) 
    {
        ChordDocument doc;
        doc.duration = duration;
        return doc;
    }

    ChordDocument gridded (double duration, const std::vector<double>& times, const std::vector<int>& inBar)
    {
        auto doc = song (duration);
        doc.tempo = BeatGrid::make (times, inBar);
        return doc;
    }
}

TEST (PracticeBeats, TheGridWhereThereIsOneElseTheExportTempoThroughTheOffset)
{
    // A 3/4 grid starting on its second beat: its own downbeats.
    const auto grid = PracticeBeats::of (gridded (3.0, { 0.2, 0.7, 1.2, 1.7, 2.2 }, { 3, 1, 2, 3, 1 }), 90.0);
    EXPECT_EQ (grid.times, (std::vector<double> { 0.2, 0.7, 1.2, 1.7, 2.2 }));
    EXPECT_EQ (grid.downbeats, (std::vector<bool> { false, true, false, false, true }));

    // Without a grid: 120 BPM through 0.75 s, bars of four from there,
    // counted back to the song's start.
    auto plain = song (3.0);
    plain.gridOffset = 0.75;
    const auto tempo = PracticeBeats::of (plain, 120.0);
    EXPECT_EQ (tempo.times, (std::vector<double> { 0.25, 0.75, 1.25, 1.75, 2.25, 2.75 }));
    EXPECT_EQ (tempo.downbeats, (std::vector<bool> { false, true, false, false, false, true }));

    // A captured tempo map is not a beat grid; a song of no length has no beats.
    auto captured = gridded (3.0, { 0.0, 0.5, 1.0 }, {});
    captured.captured = true;
    EXPECT_EQ (PracticeBeats::of (captured, 60.0).times, (std::vector<double> { 0.0, 1.0, 2.0, 3.0 }));
    EXPECT_TRUE (PracticeBeats::of (song (0.0), 120.0).times.empty());
    EXPECT_TRUE (PracticeBeats::of (song (3.0), 0.0).times.empty());
}

TEST (PracticeBeats, TheCountInEndsOneBeatBeforeTheSongsNextBeat)
{
    // 4/4 at 0.5 s a beat from 1.0 s; 3/4 at 0.6 s.
    const auto four = PracticeBeats::of (gridded (10.0, { 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0 }, { 1, 2, 3, 4, 1, 2, 3, 4, 1 }), 120.0);
    const auto three = PracticeBeats::of (gridded (10.0, { 1.0, 1.6, 2.2, 2.8, 3.4, 4.0 }, { 1, 2, 3, 1, 2, 3 }), 120.0);
    struct Case { const char* name; const PracticeBeats::Beats* beats; double start; int count; double period, lead; };
    const PracticeBeats::Beats none;
    const Case cases[] = {
        { "on a downbeat", &four, 3.0, 4, 0.5, 2.0 },
        { "on the third beat", &four, 2.0, 4, 0.5, 2.0 },
        { "just after a beat", &four, 2.0005, 4, 0.5, 2.0 },
        { "between beats", &four, 2.2, 4, 0.5, 1.7 },
        { "3/4", &three, 2.2, 3, 0.6, 1.8 },
        { "in the intro, before the first beat", &four, 0.15, 4, 0.5, 1.65 },
        { "after the last beat: the export tempo", &four, 6.0, 4, 0.5, 2.0 },
        { "no beats at all", &none, 1.0, 4, 0.5, 2.0 },
    };
    for (const auto& c : cases)
    {
        const auto plan = PracticeBeats::countIn (*c.beats, c.start, 120.0);
        EXPECT_EQ (plan.beats, c.count) << c.name;
        EXPECT_NEAR (plan.period, c.period, 1.0e-9) << c.name;
        EXPECT_NEAR (plan.lead, c.lead, 1.0e-6) << c.name;
    }
}
