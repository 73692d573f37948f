/*
 * Checks TempoAnalysis::refineTempo, which takes a bass envelope and a rough tempo and returns a
 * better one. Envelopes with steady sixteenths must pull the start to the exact period at its own
 * pulse level, by at most 3 % and within 45 to 190 BPM. Noise, short or flat envelopes and
 * unusable starts must give the starting tempo back unchanged.
 */
#include "TempoEnvelopes.h"

#include "analysis/Tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using TempoAnalysis::refineTempo;
using tempoEnvelopes::noise;
using tempoEnvelopes::sixteenths;

TEST (RefineTempo, FindsTheExactPeriodFromAnyStartWithinThreePercent)
{
    for (auto bpm : { 50.0, 80.0, 100.0, 128.0, 185.0 })
        for (auto seconds : { 8.0, 40.0, 240.0 })
        {
            const auto envelope = sixteenths (bpm, seconds);
            // The periodicity estimate finds nothing here; the refinement must.
            ASSERT_FALSE (TempoAnalysis::periodicTempo (envelope).has_value()) << bpm;

            for (auto start : { 0.975, 0.99, 1.0, 1.01, 1.025 })
            {
                if (bpm * start > 190.0)
                    continue;
                EXPECT_NEAR (refineTempo (envelope, bpm * start), bpm, 0.0005 * bpm)
                    << bpm << " BPM for " << seconds << " s from " << bpm * start;
            }
        }
}

TEST (RefineTempo, StaysAtThePulseLevelItStartsFrom)
{
    // The start is a slightly wrong multiple of the beat, and the result must be that multiple put
    // right: 151.8 / 3 = 50.6 goes to 50, a third of 150, and not to 150. An expected value of 0
    // means the start comes back unchanged.
    struct { double bpm, start, expected; } const cases[] = {
        { 128.0, 2 * 126.0, 0.0 }, // above the accepted range: left alone
        { 80.0, 2 * 81.5, 160.0 },
        { 128.0, 0.5 * 129.3, 64.0 },
        { 150.0, 151.8 / 3.0, 50.0 },
        { 185.0, 0.25 * 187.0, 46.25 },
    };
    for (const auto& c : cases)
    {
        const auto refined = refineTempo (sixteenths (c.bpm, 40.0), c.start);
        if (c.expected == 0.0)
            EXPECT_EQ (refined, c.start) << c.bpm;
        else
            EXPECT_NEAR (refined, c.expected, 0.0005 * c.expected) << c.bpm << " from " << c.start;
    }
}

TEST (RefineTempo, NeverMovesMoreThanThreePercent)
{
    // The true period just outside the range, on either side.
    for (auto bpm : { 70.0, 100.0, 140.0 })
        for (auto start : { 0.955, 0.965, 1.035, 1.05 })
        {
            // From 95.5 BPM the limit is 98.4, short of the true 100, so the result may stop at
            // the limit but not pass it. The 1e-9 only absorbs rounding.
            const auto from = bpm * start;
            const auto refined = refineTempo (sixteenths (bpm, 40.0), from);
            EXPECT_GE (refined, 0.97 * from - 1e-9) << bpm << " from " << from;
            EXPECT_LE (refined, 1.03 * from + 1e-9) << bpm << " from " << from;
        }
}

TEST (RefineTempo, NeverLeavesTheAcceptedRange)
{
    // Three percent would reach 194.2 BPM from 188.5 and 44.1 from 45.5, so here it is the
    // accepted range that has to hold the tempo back.
    EXPECT_LE (refineTempo (sixteenths (193.0, 40.0), 188.5), 190.0);
    EXPECT_GE (refineTempo (sixteenths (44.0, 40.0), 45.5), 45.0);
    // Inside the range the same envelopes pull the tempo all the way.
    EXPECT_NEAR (refineTempo (sixteenths (189.0, 40.0), 186.0), 189.0, 0.1);
    EXPECT_NEAR (refineTempo (sixteenths (46.0, 40.0), 47.0), 46.0, 0.03);
}

TEST (RefineTempo, LeavesTheTempoWithoutAClearPeriod)
{
    // Compared exactly: without a clear period the start must come back as it was, not merely
    // close to it.
    for (juce::uint32 seed : { 1u, 2u, 3u, 4u, 5u })
        for (auto bpm : { 50.0, 80.0, 100.0, 128.0, 185.0 })
            for (auto seconds : { 8.0, 40.0, 240.0 })
                EXPECT_EQ (refineTempo (noise (seconds, seed), bpm), bpm) << "seed " << seed << ", " << bpm << " BPM, " << seconds << " s";

    const auto steady = sixteenths (120.0, 40.0);
    EXPECT_EQ (refineTempo (std::vector<double> (4000, 0.3), 120.0), 120.0);
    EXPECT_EQ (refineTempo ({}, 120.0), 120.0);
    // These 99 frames have a clear beat but last only 1.15 s, too short to refine from.
    EXPECT_EQ (refineTempo (std::vector<double> (steady.begin(), steady.begin() + 99), 120.0), 120.0);
    // A damaged float file can put a value that is not a number into the
    // envelope: the tempo stays a number, within its 3 %.
    for (auto bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        // Damages a copy, since the checks below still need the steady envelope.
        auto damaged = steady;
        damaged[1000] = bad;
        const auto refined = refineTempo (damaged, 121.0);
        EXPECT_TRUE (std::isfinite (refined)) << bad;
        EXPECT_NEAR (refined, 121.0, 0.03 * 121.0) << bad;
    }
    EXPECT_EQ (refineTempo (steady, 0.0), 0.0);
    EXPECT_EQ (refineTempo (steady, 200.0), 200.0);
    // NaN never equals itself, so an equality check could not show that it came back.
    EXPECT_TRUE (std::isnan (refineTempo (steady, std::numeric_limits<double>::quiet_NaN())));
}
} // namespace
