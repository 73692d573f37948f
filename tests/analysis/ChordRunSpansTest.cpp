#include "analysis/ChordSpans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using ChordAnalysis::buildSpans;
using Vamp::Plugin;

namespace
{
// Scripted recogniser output. Times are whole milliseconds, so that every
// boundary is the same double the test writes down.
Vamp::RealTime at (int milliseconds)
{
    return Vamp::RealTime (milliseconds / 1000, (milliseconds % 1000) * 1000000);
}

Plugin::Feature chord (int milliseconds, const char* label)
{
    Plugin::Feature f;
    f.hasTimestamp = true;
    f.timestamp = at (milliseconds);
    f.label = label;
    return f;
}

Plugin::Feature likelihood (int milliseconds, float value)
{
    Plugin::Feature f;
    f.hasTimestamp = true;
    f.timestamp = at (milliseconds);
    f.values = { value };
    return f;
}

ChordSpan span (double start, double end, const char* label, bool review, double likelihoodValue = 0.0)
{
    ChordSpan s;
    s.start = start;
    s.end = end;
    s.label = label;
    s.likelihood = likelihoodValue;
    s.review = review;
    return s;
}

void expectSpans (const juce::Array<ChordSpan>& actual, const std::vector<ChordSpan>& expected)
{
    ASSERT_EQ ((size_t) actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& a = actual.getReference ((int) i);
        const auto& e = expected[i];
        EXPECT_EQ (a.label, e.label) << "span " << i;
        EXPECT_DOUBLE_EQ (a.start, e.start) << "span " << i;
        EXPECT_DOUBLE_EQ (a.end, e.end) << "span " << i;
        EXPECT_DOUBLE_EQ (a.likelihood, e.likelihood) << "span " << i;
        EXPECT_EQ (a.review, e.review) << "span " << i;
        EXPECT_FALSE (a.edited) << "span " << i;
    }
}
} // namespace

TEST (ChordSpans, blipBetweenTwoPiecesOfOneChordVanishesAndThePiecesJoin)
{
    // The closing "N" marks the end of the estimate, not a chordless stretch:
    // G lasts to the end of the song.
    const Plugin::FeatureList chords = { chord (0, "C"), chord (5000, "D"), chord (5010, "C"),
                                         chord (10000, "G"), chord (12000, "N") };
    expectSpans (buildSpans (chords, {}, 14.0), { span (0, 10, "C", false), span (10, 14, "G", false) });
}

TEST (ChordSpans, chordsShorterThanFourTenthsOfASecondAreFlagged)
{
    const Plugin::FeatureList chords = { chord (0, "A"), chord (200, "G"), chord (500, "F"),
                                         chord (900, "E"), chord (2000, "N") };
    expectSpans (buildSpans (chords, {}, 2.0), { span (0, 0.2, "A", true), span (0.2, 0.5, "G", true),
                                                 span (0.5, 0.9, "F", false), span (0.9, 2.0, "E", false) });
}

TEST (ChordSpans, joinedPieceKeepsTheFirstLikelihoodAndPassesOnItsFlag)
{
    // The second piece of C is short (flagged) and less likely; the joined
    // span is flagged but keeps the likelihood of its first piece.
    const Plugin::FeatureList chords = { chord (0, "C"), chord (3000, "D"), chord (3010, "C"),
                                         chord (3200, "G"), chord (8000, "N") };
    const Plugin::FeatureList likelihoods = { likelihood (1000, -1.0f), likelihood (3100, -5.0f),
                                              likelihood (4000, -2.0f), likelihood (5000, -4.0f) };
    expectSpans (buildSpans (chords, likelihoods, 8.0), { span (0, 3.2, "C", true, -1.0), span (3.2, 8.0, "G", false, -3.0) });
}

TEST (ChordSpans, lowerQuintileOfTheFrameLikelihoodsIsTheReviewThreshold)
{
    // 100 one-second chords, each holding one frame of likelihood -k. The
    // 21st smallest value (-79) is the threshold, and a span whose mean
    // equals it is flagged. Values that are not finite, or missing, count
    // neither for the threshold nor for a span's mean.
    Plugin::FeatureList chords, likelihoods;
    for (int k = 0; k < 100; ++k)
    {
        chords.push_back (chord (1000 * k, k % 2 == 0 ? "C" : "G"));
        likelihoods.push_back (likelihood (1000 * k + 500, (float) -k));
    }
    chords.push_back (chord (99999, "N"));
    likelihoods.push_back (likelihood (250, -std::numeric_limits<float>::infinity()));
    likelihoods.push_back (likelihood (750, std::numeric_limits<float>::quiet_NaN()));
    Plugin::Feature empty;
    empty.hasTimestamp = true;
    empty.timestamp = at (600);
    likelihoods.push_back (empty);

    const auto spans = buildSpans (chords, likelihoods, 100.0);
    ASSERT_EQ (spans.size(), 100);
    for (int k = 0; k < 100; ++k)
    {
        EXPECT_DOUBLE_EQ (spans[k].likelihood, -k) << k;
        EXPECT_EQ (spans[k].review, k >= 79) << k;
    }
}

TEST (ChordSpans, songIsCoveredFromItsVeryStart)
{
    struct Case
    {
        int firstChord; // ms
        bool noChordInFront;
    };
    for (const auto c : { Case { 500, true }, Case { 11, true }, Case { 10, false } })
    {
        SCOPED_TRACE (c.firstChord);
        const Plugin::FeatureList chords = { chord (c.firstChord, "Am"), chord (3000, "N") };
        const auto first = c.firstChord / 1000.0;
        if (c.noChordInFront)
            expectSpans (buildSpans (chords, {}, 4.0), { span (0, first, "N", true), span (first, 4.0, "Am", false) });
        else
            expectSpans (buildSpans (chords, {}, 4.0), { span (first, 4.0, "Am", false) });
    }
}

TEST (ChordSpans, nothingUsableLeavesOneReviewedNoChordOverTheSong)
{
    const std::vector<Plugin::FeatureList> estimates = {
        {},
        { chord (0, "N") },
        { chord (0, "N"), chord (3000, "N") },   // silence as the recogniser reports it
        { chord (0, "Xyz"), chord (3000, "N") }, // nothing that reads as a chord
        { chord (3490, "C"), chord (3495, "N") }, // only a blip at the very end
    };
    for (size_t i = 0; i < estimates.size(); ++i)
    {
        SCOPED_TRACE (i);
        expectSpans (buildSpans (estimates[i], {}, 3.5), { span (0, 3.5, "N", true) });
    }
}

TEST (ChordSpans, labelsComeOutCanonicalAndUnreadableOnesLeaveAGap)
{
    // An "N" inside the song is a chordless stretch and always wants a look;
    // times past the end of the song are held at it.
    const Plugin::FeatureList chords = { chord (0, "C"),     chord (2000, "Xyz"), chord (4000, "Db"),
                                         chord (6000, "N"),  chord (7000, "A:min"), chord (12000, "G"),
                                         chord (13000, "N") };
    expectSpans (buildSpans (chords, {}, 11.0), { span (0, 2, "C", false), span (4, 6, "C#", false),
                                                  span (6, 7, "N", true), span (7, 11, "Am", false) });
}
