/*
 * Builds the chord timeline from the recogniser's raw output, and edits it when a stretch holds no
 * chord. Building first cleans and sorts the frame likelihoods, because the song-wide review
 * threshold and each span's mean are both taken from them, then walks the chord changes once,
 * dropping, joining and flagging spans. The edit expects spans in time order and returns a new
 * array, leaving its input as it was.
 */
#include "analysis/ChordSpans.h"

#include "document/ChordSymbol.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ChordAnalysis
{
namespace
{
constexpr double shortestSpan = 0.015;   // anything shorter is a decoding blip
constexpr double reviewBelow = 0.4;      // too short to trust without a look
constexpr double joinWithin = 0.06;      // a dropped blip leaves a gap this small
constexpr double leadingGap = 0.01;
constexpr double shortestKept = 0.03;    // the shortest span an edit may leave

double seconds (const Vamp::RealTime& t) { return t.sec + t.nsec / 1000000000.0; }

struct Likelihood
{
    double time;
    double value;
};

// The finite first values with their times, in time order (features with
// equal times keep their order).
std::vector<Likelihood> usableLikelihoods (const Vamp::Plugin::FeatureList& features)
{
    // Values that are not finite are left out: a NaN would break the ordering that the threshold's
    // selection relies on, and one infinity would swamp a span's mean.
    std::vector<Likelihood> result;
    result.reserve (features.size());
    for (const auto& feature : features)
        if (! feature.values.empty() && std::isfinite (feature.values.front()))
            result.push_back ({ seconds (feature.timestamp), (double) feature.values.front() });

    // meanBetween finds its first frame by binary search, so the times must ascend.
    std::stable_sort (result.begin(), result.end(),
                      [] (const Likelihood& a, const Likelihood& b) { return a.time < b.time; });
    return result;
}

// The lower quintile of the song's frame likelihoods.
std::optional<double> reviewThreshold (const std::vector<Likelihood>& likelihoods)
{
    if (likelihoods.empty())
        return std::nullopt;

    std::vector<double> values;
    values.reserve (likelihoods.size());
    for (const auto& l : likelihoods)
        values.push_back (l.value);

    // Ten values give index 2, the third smallest; fewer than five give index 0, the minimum.
    // nth_element reorders what it works on, hence the separate copy of the values.
    const auto quintile = values.begin() + (std::ptrdiff_t) (values.size() / 5);
    std::nth_element (values.begin(), quintile, values.end());
    return *quintile;
}

// Averages the frames in [start, end), so a frame on a boundary counts for the later span only. A
// stretch without frames gives 0.
double meanBetween (const std::vector<Likelihood>& likelihoods, double start, double end)
{
    auto it = std::lower_bound (likelihoods.begin(), likelihoods.end(), start,
                                [] (const Likelihood& l, double t) { return l.time < t; });
    double sum = 0.0;
    int count = 0;
    for (; it != likelihoods.end() && it->time < end; ++it, ++count)
        sum += it->value;
    return sum / std::max (count, 1);
}

ChordSpan noChord (double start, double end)
{
    ChordSpan span;
    span.start = start;
    span.end = end;
    span.label = "N";
    span.likelihood = 0.0;
    span.review = true;
    return span;
}
} // namespace

juce::Array<ChordSpan> buildSpans (const Vamp::Plugin::FeatureList& chords,
                                   const Vamp::Plugin::FeatureList& likelihoods,
                                   double duration)
{
    const auto frames = usableLikelihoods (likelihoods);
    const auto threshold = reviewThreshold (frames);

    // The recogniser closes every estimate with an "N" at its last frame;
    // that marker is not a chord, and the chord before it lasts to the end.
    const auto count = chords.size();
    const auto closedByMarker = count > 0 && chords.back().label == "N";
    const auto within = [duration] (const Vamp::RealTime& t) { return std::clamp (seconds (t), 0.0, duration); };

    juce::Array<ChordSpan> spans;
    for (size_t k = 0; k < count; ++k)
    {
        if (k + 1 == count && closedByMarker)
            break;

        const auto start = within (chords[k].timestamp);
        const auto nextIsMarker = k + 2 == count && closedByMarker;
        // With C at 0, G at 2 and the marker at 3.9 in a song of 4 seconds, G runs from 2 to 4,
        // not to 3.9.
        const auto end = (k + 1 == count || nextIsMarker) ? duration : within (chords[k + 1].timestamp);
        // Changes at or past `duration` were clamped to it, so they have no length and drop out
        // here too.
        if (end - start < shortestSpan)
            continue;

        const auto symbol = ChordSymbol::parse (juce::String (juce::CharPointer_UTF8 (chords[k].label.c_str())));
        if (! symbol.valid)
            continue;

        ChordSpan span;
        span.start = start;
        span.end = end;
        span.label = symbol.name();
        span.likelihood = meanBetween (frames, start, end);
        span.review = end - start < reviewBelow || symbol.root < 0
                      || (threshold.has_value() && span.likelihood <= *threshold);

        if (! spans.isEmpty())
        {
            auto& last = spans.getReference (spans.size() - 1);
            // A blip from 2.0 to 2.01 between two C spans was skipped, leaving a gap of 0.01, so
            // the second C extends the first. The joined span keeps the first part's likelihood,
            // and one flagged part is enough to flag the whole.
            if (last.label == span.label && std::abs (last.end - span.start) < joinWithin)
            {
                last.end = span.end;
                last.review = last.review || span.review;
                continue;
            }
        }
        spans.add (span);
    }

    if (spans.isEmpty())
        spans.add (noChord (0.0, duration));
    else if (spans.getFirst().start > leadingGap)
        spans.insert (0, noChord (0.0, spans.getFirst().start));

    // Blips or unreadable labels dropped at the end would otherwise leave the timeline short of
    // the song's length.
    spans.getReference (spans.size() - 1).end = duration;
    return spans;
}

juce::Array<ChordSpan> markNoChord (const juce::Array<ChordSpan>& spans, double start, double end)
{
    // Written as a negation so that a NaN bound also returns the spans unchanged.
    if (! (end > start))
        return spans;

    auto unheard = noChord (start, end);
    juce::Array<ChordSpan> before, after;

    for (const auto& span : spans)
    {
        if (span.end <= start)
        {
            before.add (span);
            continue;
        }
        if (span.start >= end)
        {
            after.add (span);
            continue;
        }

        // Both this test and the next can hold for one span: marking 4 to 6 inside a C from 0 to
        // 10 leaves C 0 to 4 and C 6 to 10. A C starting at 3.98 would leave only 0.02 on the
        // left, so the "N" starts at 3.98 instead.
        if (span.start < start)
        {
            auto left = span;
            left.end = start;
            if (left.end - left.start >= shortestKept && left.label != "N")
                before.add (left);
            else
                unheard.start = std::min (unheard.start, left.start);
        }
        if (span.end > end)
        {
            auto right = span;
            right.start = end;
            if (right.end - right.start >= shortestKept && right.label != "N")
                after.add (right);
            else
                unheard.end = std::max (unheard.end, right.end);
        }
    }

    // One unknown stretch, not two "N" blocks side by side.
    if (! before.isEmpty() && before.getLast().label == "N" && unheard.start - before.getLast().end < leadingGap)
    {
        // Checked after the loop because `unheard` may have grown by then, and its final bounds
        // decide whether it meets a neighbour.
        unheard.start = before.getLast().start;
        before.removeLast();
    }
    if (! after.isEmpty() && after.getFirst().label == "N" && after.getFirst().start - unheard.end < leadingGap)
    {
        unheard.end = after.getFirst().end;
        after.remove (0);
    }

    before.add (unheard);
    before.addArray (after);
    return before;
}
}
