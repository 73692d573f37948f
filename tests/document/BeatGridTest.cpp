#include "document/BeatGrid.h"

#include <gtest/gtest.h>

namespace
{
// Beats at `bpm` from `first`, `count` of them, the downbeat every `meter`
// beats starting at beat `downbeat`.
juce::Array<TempoPoint> steady (double bpm, double first, int count, int meter, int downbeat)
{
    std::vector<double> times;
    std::vector<int> inBar;
    for (int k = 0; k < count; ++k)
    {
        times.push_back (first + k * 60.0 / bpm);
        inBar.push_back (((k - downbeat) % meter + meter) % meter + 1);
    }
    return BeatGrid::make (times, inBar);
}
} // namespace

TEST (BeatGrid, AGridKnowsItsTempoMeterAndDownbeats)
{
    struct Case { double bpm; int meter; int downbeat; };
    for (auto c : { Case { 96, 4, 0 }, Case { 140, 4, 3 }, Case { 64, 3, 1 } })
    {
        SCOPED_TRACE (c.bpm);
        const auto grid = steady (c.bpm, 0.37, 40, c.meter, c.downbeat);
        EXPECT_NEAR (BeatGrid::tempo (grid), c.bpm, 1e-6);
        EXPECT_EQ (BeatGrid::beatsPerBar (grid), c.meter);
        const auto downbeats = BeatGrid::downbeats (grid);
        ASSERT_FALSE (downbeats.empty());
        EXPECT_NEAR (downbeats.front(), 0.37 + c.downbeat * 60.0 / c.bpm, 1e-9);
        EXPECT_NEAR (downbeats[1] - downbeats[0], c.meter * 60.0 / c.bpm, 1e-9);
    }

    EXPECT_EQ (BeatGrid::beatsPerBar (BeatGrid::make ({ 1, 2, 3 }, {})), 0);
    EXPECT_EQ (BeatGrid::tempo (BeatGrid::make ({ 1 }, {})), 0.0);
}

TEST (BeatGrid, PositionsAndTimesAreInversesAcrossATempoChange)
{
    // Four beats at 120, then four at 90: the tempo of each stretch holds
    // between its beats, and before the first beat the first tempo goes on.
    std::vector<double> times { 1.0, 1.5, 2.0, 2.5, 3.0 };
    for (int k = 1; k <= 4; ++k)
        times.push_back (3.0 + k * 60.0 / 90.0);
    const auto grid = BeatGrid::make (times, {});

    EXPECT_NEAR (BeatGrid::beatAt (grid, 1.25), 0.5, 1e-9);
    EXPECT_NEAR (BeatGrid::beatAt (grid, 3.0 + 30.0 / 90.0), 4.5, 1e-9);
    EXPECT_NEAR (BeatGrid::beatAt (grid, 0.0), -2.0, 1e-9);
    for (double t : { 0.0, 0.2, 1.0, 2.74, 3.1, 5.6, 9.0 })
        EXPECT_NEAR (BeatGrid::timeAt (grid, BeatGrid::beatAt (grid, t)), t, 1e-9) << t;

    EXPECT_EQ (BeatGrid::nearest (grid, 0.0), 0);
    EXPECT_EQ (BeatGrid::nearest (grid, 1.74), 1);
    EXPECT_EQ (BeatGrid::nearest (grid, 1.76), 2);
    EXPECT_EQ (BeatGrid::nearest (grid, 99.0), grid.size() - 1);
    EXPECT_EQ (BeatGrid::nearest ({}, 1.0), -1);
}

TEST (BeatGrid, OnlyATempoMapThatIsNotACaptureIsAGrid)
{
    ChordDocument doc;
    EXPECT_FALSE (BeatGrid::present (doc));
    doc.tempo = steady (120, 0, 8, 4, 0);
    EXPECT_TRUE (BeatGrid::present (doc));
    doc.captured = true;
    EXPECT_FALSE (BeatGrid::present (doc));
}

TEST (BeatGrid, AGridRoundTripsAndAFileWithoutOneReadsAsBefore)
{
    ChordDocument doc;
    doc.duration = 30;
    doc.tempo = steady (100, 0.2, 12, 3, 2);
    doc.gridEdited = true;
    EXPECT_EQ (ChordDocument::load (doc.save()), doc);
    const auto back = ChordDocument::load (juce::ValueTree::fromXml (doc.save().toXmlString()));
    EXPECT_TRUE (back.gridEdited);
    ASSERT_EQ (back.tempo.size(), doc.tempo.size());
    for (int k = 0; k < doc.tempo.size(); ++k)
    {
        EXPECT_EQ (back.tempo[k].barBeat, doc.tempo[k].barBeat);
        EXPECT_NEAR (back.tempo[k].time, doc.tempo[k].time, 1e-9);
    }

    // A document without a grid writes no trace of one: the text is what
    // an older version wrote and reads back.
    ChordDocument plain;
    plain.duration = 30;
    plain.tempo.add ({ 0, 0, 120 });
    const auto xml = plain.save().toXmlString();
    EXPECT_FALSE (xml.contains ("barBeat"));
    EXPECT_FALSE (xml.contains ("gridEdited"));

    // A place in the bar no bar can have is dropped; the beat stays.
    auto tree = doc.save();
    tree.getChild (0).setProperty ("barBeat", "13", nullptr);
    tree.getChild (1).setProperty ("barBeat", "nan", nullptr);
    tree.getChild (2).setProperty ("barBeat", "-1", nullptr);
    const auto odd = ChordDocument::load (tree);
    ASSERT_EQ (odd.tempo.size(), doc.tempo.size());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (odd.tempo[k].barBeat, 0) << k;
    EXPECT_EQ (odd.tempo[3].barBeat, doc.tempo[3].barBeat);
}

TEST (BeatGrid, TheStraightLineThroughCountedTimes)
{
    // Taps a hand's jitter away from a 0.5 s beat from 1.2 s: the line finds
    // the beat and the phase; points given as pairs read the same.
    const std::vector<double> taps { 1.21, 1.69, 2.2, 2.71, 3.19 };
    const auto fitted = BeatGrid::line (taps.data(), (int) taps.size());
    EXPECT_NEAR (fitted.slope, 0.498, 1e-9);
    EXPECT_NEAR (fitted.at (0), 1.204, 1e-9);
    const auto paired = BeatGrid::line ({ 0, 1, 2, 3, 4 }, taps);
    EXPECT_DOUBLE_EQ (paired.slope, fitted.slope);
    EXPECT_DOUBLE_EQ (paired.intercept, fitted.intercept);
    // One point has no slope; none has no line.
    EXPECT_EQ (BeatGrid::line (taps.data(), 1).slope, 0.0);
    EXPECT_EQ (BeatGrid::line (taps.data(), 0).intercept, 0.0);
}
