#include "analysis/HarmonicGrid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Chords changing at the given times, cycling through four labels, from 0
// to `end`.
juce::Array<ChordSpan> changingAt (const std::vector<double>& changes, double end)
{
    const char* labels[] = { "C", "Am", "F", "G" };
    juce::Array<ChordSpan> chords;
    double start = 0.0;
    for (size_t k = 0; k <= changes.size(); ++k)
    {
        const auto stop = k < changes.size() ? changes[k] : end;
        chords.add ({ start, stop, labels[k % 4] });
        start = stop;
    }
    return chords;
}

std::vector<double> every (double first, double step, int count)
{
    std::vector<double> times;
    for (int k = 0; k < count; ++k)
        times.push_back (first + k * step);
    return times;
}
} // namespace

TEST (HarmonicGrid, EvenChordChangesAreBarsOfFourBeats)
{
    // A pad at 60 BPM changing every bar from 0.9 s: beats every second,
    // falling on every change, from the song's start.
    const auto beats = HarmonicGrid::beats (changingAt (every (4.9, 4.0, 10), 44.0), 44.0);
    ASSERT_GE (beats.size(), 40u);
    EXPECT_NEAR (beats.front(), 0.9, 1e-6);
    for (size_t k = 1; k < beats.size(); ++k)
        EXPECT_NEAR (beats[k] - beats[k - 1], 1.0, 1e-6);
    EXPECT_LE (beats.back(), 44.0);

    // A change the chord run missed leaves a bar of two: still the same pace.
    auto missed = every (4.9, 4.0, 10);
    missed.erase (missed.begin() + 4);
    const auto again = HarmonicGrid::beats (changingAt (missed, 44.0), 44.0);
    ASSERT_GE (again.size(), 40u);
    EXPECT_NEAR (again[1] - again[0], 1.0, 1e-6);
}

TEST (HarmonicGrid, NoBarsWhereTheHarmonyKeepsNoPace)
{
    // Too few changes, uneven ones, a pace no bar of four can have, no chords.
    EXPECT_TRUE (HarmonicGrid::beats (changingAt (every (4.0, 4.0, 4), 20.0), 20.0).empty());
    EXPECT_TRUE (HarmonicGrid::beats (changingAt ({ 2.0, 3.1, 7.0, 8.2, 13.9, 15.0, 21.7, 22.5 }, 30.0), 30.0).empty());
    EXPECT_TRUE (HarmonicGrid::beats (changingAt (every (0.4, 0.4, 20), 9.0), 9.0).empty());
    juce::Array<ChordSpan> none;
    none.add ({ 0.0, 30.0, "N" });
    EXPECT_TRUE (HarmonicGrid::beats (none, 30.0).empty());
}
