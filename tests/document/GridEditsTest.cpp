#include "document/BeatGrid.h"
#include "document/GridEdits.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A song of `duration` seconds whose grid has `count` beats at `bpm` from
// `first`, the downbeat every `meter` beats from beat `downbeat` (no places
// at all when `meter` is 0).
ChordDocument song (double bpm, double first, int count, int meter, int downbeat, double duration = 120.0)
{
    std::vector<double> times;
    std::vector<int> inBar;
    for (int k = 0; k < count; ++k)
    {
        times.push_back (first + k * 60.0 / bpm);
        if (meter > 0)
            inBar.push_back (((k - downbeat) % meter + meter) % meter + 1);
    }
    ChordDocument doc;
    doc.duration = duration;
    doc.tempo = BeatGrid::make (times, inBar);
    return doc;
}

std::vector<int> placesOf (const juce::Array<TempoPoint>& grid)
{
    std::vector<int> result;
    for (const auto& point : grid)
        result.push_back (point.barBeat);
    return result;
}

// The grid is as a reader expects one: ascending beats numbered 0, 1, 2...
void expectWellFormed (const juce::Array<TempoPoint>& grid)
{
    for (int k = 0; k < grid.size(); ++k)
    {
        EXPECT_EQ (grid[k].beat, (double) k);
        if (k > 0)
        {
            EXPECT_GT (grid[k].time, grid[k - 1].time);
        }
    }
}
} // namespace

TEST (GridEdits, DoublingAndHalvingChangeThePulseAndKeepTheBars)
{
    struct Case { double bpm; int meter, downbeat, count; };
    for (auto c : { Case { 120, 4, 1, 33 }, Case { 70, 3, 2, 30 }, Case { 150, 4, 0, 40 } })
    {
        SCOPED_TRACE (c.meter * 100 + c.downbeat);
        const auto original = song (c.bpm, 0.31, c.count, c.meter, c.downbeat);
        const auto oldDownbeats = BeatGrid::downbeats (original.tempo);

        auto doubled = original;
        ASSERT_TRUE (GridEdits::doubleTempo (doubled));
        EXPECT_TRUE (doubled.gridEdited);
        expectWellFormed (doubled.tempo);
        ASSERT_EQ (doubled.tempo.size(), 2 * c.count - 1);
        EXPECT_NEAR (BeatGrid::tempo (doubled.tempo), 2 * c.bpm, 1e-6);
        EXPECT_NEAR (doubled.detectedBpm, 2 * c.bpm, 0.05) << "the detected tempo is the corrected grid's";
        EXPECT_EQ (BeatGrid::beatsPerBar (doubled.tempo), c.meter);
        // Every old beat is still a beat, every old downbeat still a downbeat,
        // and each old bar now holds two.
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ (doubled.tempo[2 * k].time, original.tempo[k].time);
        const auto newDownbeats = BeatGrid::downbeats (doubled.tempo);
        for (auto time : oldDownbeats)
            EXPECT_NE (std::find (newDownbeats.begin(), newDownbeats.end(), time), newDownbeats.end()) << time;
        EXPECT_NEAR (newDownbeats[1] - newDownbeats[0], 0.5 * (oldDownbeats[1] - oldDownbeats[0]), 1e-9);

        auto halved = original;
        ASSERT_TRUE (GridEdits::halveTempo (halved));
        EXPECT_TRUE (halved.gridEdited);
        expectWellFormed (halved.tempo);
        EXPECT_NEAR (BeatGrid::tempo (halved.tempo), 0.5 * c.bpm, 1e-6);
        EXPECT_EQ (BeatGrid::beatsPerBar (halved.tempo), c.meter);
        // The kept half is the one with the song's first downbeat, which
        // stays the first downbeat; each new bar spans two old ones.
        const auto halvedDownbeats = BeatGrid::downbeats (halved.tempo);
        EXPECT_EQ (halvedDownbeats.front(), oldDownbeats.front());
        EXPECT_NEAR (halvedDownbeats[1] - halvedDownbeats[0], 2.0 * (oldDownbeats[1] - oldDownbeats[0]), 1e-9);
        for (const auto& point : halved.tempo)
            EXPECT_TRUE (std::any_of (original.tempo.begin(), original.tempo.end(),
                                      [&] (const TempoPoint& p) { return p.time == point.time; }));

        // Halving what was doubled gives the first grid back in an even
        // meter; in an odd one half the new downbeats fall between old beats,
        // and which half stays is a guess (undo is the way back there).
        auto back = doubled;
        ASSERT_TRUE (GridEdits::halveTempo (back));
        if (c.meter % 2 == 0)
        {
            EXPECT_EQ (back.tempo, original.tempo);
        }
        else
        {
            EXPECT_NEAR (BeatGrid::tempo (back.tempo), c.bpm, 1e-6);
        }
    }

    // A grid without places doubles and halves without inventing any.
    auto plain = song (100, 0.5, 9, 0, 0);
    ASSERT_TRUE (GridEdits::doubleTempo (plain));
    EXPECT_EQ (BeatGrid::beatsPerBar (plain.tempo), 0);
    ASSERT_TRUE (GridEdits::halveTempo (plain));
    EXPECT_EQ (plain.tempo, song (100, 0.5, 9, 0, 0).tempo);

    // Two beats cannot be halved.
    auto two = song (100, 0.5, 2, 4, 0);
    EXPECT_FALSE (GridEdits::halveTempo (two));
    EXPECT_FALSE (two.gridEdited);
}

TEST (GridEdits, TheClickedBeatBecomesTheDownbeatAndTheMeterCountsFromIt)
{
    const auto original = song (120, 1.0, 20, 4, 0);     // beats every 0.5 s from 1.0

    // The click lands 80 ms after beat 5 (3.5 s): beat 5 is the new "1".
    auto moved = original;
    ASSERT_TRUE (GridEdits::makeDownbeat (moved, 3.58));
    EXPECT_TRUE (moved.gridEdited);
    EXPECT_EQ (BeatGrid::times (moved.tempo), BeatGrid::times (original.tempo)) << "no beat moves in time";
    const std::vector<int> expected { 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3 };
    EXPECT_EQ (placesOf (moved.tempo), expected);
    EXPECT_FALSE (GridEdits::makeDownbeat (moved, 3.45)) << "the same beat again changes nothing";

    // A grid without places gets bars of four from the clicked beat.
    auto plain = song (120, 1.0, 8, 0, 0);
    ASSERT_TRUE (GridEdits::makeDownbeat (plain, 2.0));
    EXPECT_EQ (placesOf (plain.tempo), (std::vector<int> { 3, 4, 1, 2, 3, 4, 1, 2 }));

    // The meter, counted from the first downbeat as it stands.
    struct Case { int meter; std::vector<int> places; bool changes; };
    for (const auto& c : { Case { 3, { 3, 1, 2, 3, 1, 2, 3, 1 }, true },
                           Case { 4, { 4, 1, 2, 3, 4, 1, 2, 3 }, false },
                           Case { 1, {}, false }, Case { 13, {}, false } })
    {
        SCOPED_TRACE (c.meter);
        auto doc = song (120, 1.0, 8, 4, 1);
        EXPECT_EQ (GridEdits::setMeter (doc, c.meter), c.changes);
        if (c.changes)
        {
            EXPECT_EQ (placesOf (doc.tempo), c.places);
        }
        else
        {
            EXPECT_EQ (doc, song (120, 1.0, 8, 4, 1));
        }
    }
}

TEST (GridEdits, NudgeMovesEveryBeatAndDropsThoseLeavingTheSong)
{
    const auto original = song (120, 0.005, 10, 4, 1, 5.0);

    auto later = original;
    ASSERT_TRUE (GridEdits::nudge (later, 0.01));
    ASSERT_EQ (later.tempo.size(), original.tempo.size());
    for (int k = 0; k < later.tempo.size(); ++k)
    {
        EXPECT_NEAR (later.tempo[k].time, original.tempo[k].time + 0.01, 1e-12);
        EXPECT_EQ (later.tempo[k].barBeat, original.tempo[k].barBeat);
        EXPECT_NEAR (later.tempo[k].bpm, 120.0, 1e-6);
    }
    EXPECT_TRUE (later.gridEdited);

    // Ten milliseconds earlier, the first beat (at 5 ms) leaves the song; the
    // others keep their places in the bar.
    auto earlier = original;
    ASSERT_TRUE (GridEdits::nudge (earlier, -0.01));
    ASSERT_EQ (earlier.tempo.size(), original.tempo.size() - 1);
    expectWellFormed (earlier.tempo);
    EXPECT_NEAR (earlier.tempo[0].time, original.tempo[1].time - 0.01, 1e-12);
    EXPECT_EQ (earlier.tempo[0].barBeat, 1);

    auto unchanged = original;
    EXPECT_FALSE (GridEdits::nudge (unchanged, 0.0));
    EXPECT_FALSE (GridEdits::nudge (unchanged, std::nan ("")));
    EXPECT_EQ (unchanged, original);
}

TEST (GridEdits, TapsMakeASteadyGridOverTheWholeSong)
{
    // A hand tapping at 100 BPM from 10.3 s, each tap up to 15 ms off.
    const double jitter[] = { 0.012, -0.015, 0.004, -0.008, 0.015, -0.003 };
    std::vector<double> taps;
    for (int k = 0; k < 6; ++k)
        taps.push_back (10.3 + k * 0.6 + jitter[k]);

    struct Case { const char* what; ChordDocument before; int meter; };
    const Case cases[] = {
        { "no grid", song (100, 0, 0, 0, 0, 60.0), 4 },
        { "a 3/4 grid at half the tempo", song (50, 0.1, 50, 3, 2, 60.0), 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto doc = c.before;
        ASSERT_TRUE (GridEdits::tap (doc, taps));
        EXPECT_TRUE (doc.gridEdited);
        expectWellFormed (doc.tempo);
        EXPECT_NEAR (BeatGrid::tempo (doc.tempo), 100.0, 0.5);
        EXPECT_LT (doc.tempo.getFirst().time, 0.6) << "the grid starts at the song's start";
        EXPECT_GT (doc.tempo.getLast().time, 60.0 - 0.6) << "and reaches its end";
        EXPECT_LE (doc.tempo.getLast().time, 60.0);
        for (double t : taps)
            EXPECT_LT (std::abs (doc.tempo[BeatGrid::nearest (doc.tempo, t)].time - t), 0.02) << t;
        EXPECT_EQ (BeatGrid::beatsPerBar (doc.tempo), c.meter);
    }

    // Without a grid before, the first tap is counted as a downbeat; with
    // one, the old bar's phase stays (its downbeat at 0.1 + 2 * 1.2 + 2 * 3.6 = 9.7 s
    // is the nearest to the first tap).
    auto fresh = cases[0].before;
    GridEdits::tap (fresh, taps);
    EXPECT_EQ (fresh.tempo[BeatGrid::nearest (fresh.tempo, taps[0])].barBeat, 1);
    auto kept = cases[1].before;
    GridEdits::tap (kept, taps);
    EXPECT_EQ (kept.tempo[BeatGrid::nearest (kept.tempo, 9.7)].barBeat, 1);
    EXPECT_NE (fresh.tempo, kept.tempo);

    // Taps that are no tempo leave the song as it was.
    auto skipped = taps;
    skipped.erase (skipped.begin() + 3);                // one beat not tapped
    const std::vector<std::vector<double>> refused {
        { taps.begin(), taps.begin() + 3 },              // too few
        skipped,
        { 1.0, 4.0, 7.0, 10.0 },                         // 20 BPM
        { 1.0, 1.1, 1.2, 1.3 },                          // 600 BPM
    };
    for (const auto& bad : refused)
    {
        auto doc = cases[1].before;
        EXPECT_FALSE (GridEdits::tap (doc, bad));
        EXPECT_EQ (doc, cases[1].before);
    }
    auto captured = cases[0].before;
    captured.captured = true;
    EXPECT_FALSE (GridEdits::tap (captured, taps)) << "a host's tempo capture is not replaced";
}

TEST (GridEdits, ChordsMoveToTheirNearestBeatsWithinTheDocumentsRules)
{
    // Beats every 0.5 s from 1.0 s to 10.0 s in a 12 s song.
    auto doc = song (120, 1.0, 19, 4, 0, 12.0);
    const std::pair<double, double> spans[] = { { 0.0, 0.4 }, { 0.4, 1.62 }, { 1.62, 1.7 }, { 1.7, 3.2 }, { 3.3, 12.0 } };
    for (auto [start, end] : spans)
    {
        ChordSpan span;
        span.start = start;
        span.end = end;
        span.label = "C";
        doc.chords.add (span);
    }
    const auto before = doc;

    ASSERT_TRUE (GridEdits::snapChords (doc));
    struct Expected { double start, end; bool edited; };
    const Expected expected[] = {
        { 0.0, 0.4, false },    // 0.4 s is more than half a beat before the grid: it stays
        { 0.4, 1.5, true },
        { 1.5, 1.7, true },     // 1.7 s would snap to 1.5 s too and leave nothing: it stays
        { 1.7, 3.0, true },     // an end before a gap moves on its own
        { 3.5, 12.0, true },    // the song's end stays
    };
    ASSERT_EQ (doc.chords.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_DOUBLE_EQ (doc.chords[i].start, expected[i].start);
        EXPECT_DOUBLE_EQ (doc.chords[i].end, expected[i].end);
        EXPECT_EQ (doc.chords[i].edited, expected[i].edited);
        EXPECT_GE (doc.chords[i].end - doc.chords[i].start, ChordDocument::minimumSpan);
    }
    EXPECT_EQ (doc.tempo, before.tempo);
    EXPECT_FALSE (doc.gridEdited) << "moving chords is no correction of the grid";

    const auto snapped = doc;
    EXPECT_FALSE (GridEdits::snapChords (doc)) << "what is on the beats stays";
    EXPECT_EQ (doc, snapped);
}

TEST (GridEdits, WithoutAGridOnlyTappingDoesAnything)
{
    auto doc = song (120, 0.0, 0, 0, 0, 30.0);
    ChordSpan span;
    span.end = 1.23;
    doc.chords.add (span);
    span.start = 1.23;
    span.end = 30.0;
    doc.chords.add (span);
    const auto before = doc;

    const std::function<bool (ChordDocument&)> edits[] = {
        GridEdits::doubleTempo, GridEdits::halveTempo, GridEdits::snapChords,
        [] (ChordDocument& d) { return GridEdits::makeDownbeat (d, 1.0); },
        [] (ChordDocument& d) { return GridEdits::setMeter (d, 3); },
        [] (ChordDocument& d) { return GridEdits::nudge (d, 0.01); },
    };
    for (const auto& edit : edits)
    {
        EXPECT_FALSE (edit (doc));
        EXPECT_EQ (doc, before);
    }

    // A captured tempo map is the host's, not a grid to correct.
    auto captured = song (120, 0.0, 8, 4, 0, 30.0);
    captured.captured = true;
    const auto capturedBefore = captured;
    for (const auto& edit : edits)
        EXPECT_FALSE (edit (captured));
    EXPECT_EQ (captured, capturedBefore);
}
