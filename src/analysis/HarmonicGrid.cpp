#include "analysis/HarmonicGrid.h"

#include "document/BeatGrid.h"

#include <algorithm>
#include <cmath>

namespace HarmonicGrid
{
namespace
{
constexpr int fewestChanges = 6;          // changes, so that five bars at least show the pace
constexpr double evenShare = 0.8;         // of the distances between changes ...
constexpr double evenTolerance = 0.08;    // ... keep within this share of their median (or a whole multiple: a missed change)
constexpr int beatsPerChange = 4;
constexpr double slowest = 40.0, fastest = 200.0; // BPM a bar of four may give
}

std::vector<double> beats (const juce::Array<ChordSpan>& chords, double duration)
{
    // Where the harmony moves: a border between two different chords.
    std::vector<double> changes;
    double end = 0.0;
    for (int i = 1; i < chords.size(); ++i)
    {
        const auto& before = chords.getReference (i - 1);
        const auto& after = chords.getReference (i);
        if (before.label != "N" && after.label != "N" && before.label != after.label)
            changes.push_back (after.start);
    }
    for (const auto& span : chords)
        if (span.label != "N")
            end = std::max (end, span.end);
    if ((int) changes.size() < fewestChanges)
        return {};

    std::vector<double> distances;
    for (size_t k = 1; k < changes.size(); ++k)
        distances.push_back (changes[k] - changes[k - 1]);
    auto sorted = distances;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    const auto bar = sorted[sorted.size() / 2];
    if (! (bar > 0.0))
        return {};

    // Each change is numbered by the bars since the first; a change the
    // chord run missed leaves a distance of two bars, which is still even.
    std::vector<double> barIndex { 0.0 };
    int even = 0;
    for (auto d : distances)
    {
        const auto bars = std::round (d / bar);
        if (bars >= 1.0 && std::abs (d - bars * bar) <= evenTolerance * bar)
            ++even;
        barIndex.push_back (barIndex.back() + std::max (bars, 1.0));
    }
    if ((double) even < evenShare * (double) distances.size())
        return {};

    // The bars' line through the changes: a least-squares fit, so that no
    // single change the chord run placed early or late sets the pace.
    const auto fitted = BeatGrid::line (barIndex, changes);
    const auto beat = fitted.slope / beatsPerChange;
    if (! (beat > 0.0) || 60.0 / beat < slowest || 60.0 / beat > fastest)
        return {};

    const auto first = fitted.intercept - std::floor (fitted.intercept / beat) * beat;
    std::vector<double> result;
    for (int k = 0; first + k * beat <= std::min (end, duration) + 1e-9; ++k)
        result.push_back (first + k * beat);
    return result;
}
}
