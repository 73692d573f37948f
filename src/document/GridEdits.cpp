#include "document/GridEdits.h"
#include "document/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace GridEdits
{
namespace
{
// As in the document's own edits: "exactly 30 ms" holds whatever the decimals.
constexpr double slack = 1.0e-9;

// The places in the bar of `count` beats, beat `anchor` being a downbeat.
std::vector<int> counted (int count, int anchor, int meter)
{
    std::vector<int> places ((size_t) count, 0);
    if (meter <= 0)
        return places;
    for (int k = 0; k < count; ++k)
        places[(size_t) k] = ((k - anchor) % meter + meter) % meter + 1;
    return places;
}

int firstDownbeat (const juce::Array<TempoPoint>& grid)
{
    for (int k = 0; k < grid.size(); ++k)
        if (grid.getReference (k).barBeat == 1)
            return k;
    return -1;
}

// Beats at `times`, counted in bars of `meter` from the beat nearest to
// `downbeat` (no places when the meter is not known).
juce::Array<TempoPoint> barred (const std::vector<double>& times, double downbeat, int meter)
{
    const auto unplaced = BeatGrid::make (times, {});
    return BeatGrid::make (times, counted ((int) times.size(), BeatGrid::nearest (unplaced, downbeat), meter));
}

// The grid becomes `grid` when that is a change; the user's grid from then
// on. The detected tempo is the grid's, so "采用BPM" adopts the corrected one.
bool adopt (ChordDocument& document, const juce::Array<TempoPoint>& grid)
{
    if (grid.size() < 2 || grid == document.tempo)
        return false;
    document.tempo = grid;
    document.gridEdited = true;
    document.detectedBpm = std::round (BeatGrid::tempo (grid) * 10.0) / 10.0;
    return true;
}

// The beat a border at `time` moves to, or `time` itself when the nearest
// beat is more than half a beat away (the border lies outside the grid).
double beatFor (const juce::Array<TempoPoint>& grid, double time)
{
    const int k = BeatGrid::nearest (grid, time);
    const double beat = grid.getReference (k).time;
    const bool after = time > beat;
    double interval;
    if (after)
        interval = k + 1 < grid.size() ? grid.getReference (k + 1).time - beat : beat - grid.getReference (k - 1).time;
    else
        interval = k > 0 ? beat - grid.getReference (k - 1).time : grid.getReference (k + 1).time - beat;
    return std::abs (time - beat) <= 0.5 * interval + slack ? beat : time;
}
} // namespace

bool doubleTempo (ChordDocument& document)
{
    if (! BeatGrid::present (document))
        return false;

    const auto& grid = document.tempo;
    std::vector<double> times;
    for (int k = 0; k < grid.size(); ++k)
    {
        times.push_back (grid.getReference (k).time);
        if (k + 1 < grid.size())
            times.push_back (0.5 * (grid.getReference (k).time + grid.getReference (k + 1).time));
    }

    const int first = firstDownbeat (grid);
    if (first < 0)
        return adopt (document, BeatGrid::make (times, {}));
    return adopt (document, barred (times, grid.getReference (first).time, BeatGrid::beatsPerBar (grid)));
}

bool halveTempo (ChordDocument& document)
{
    if (! BeatGrid::present (document) || document.tempo.size() < 3)
        return false;

    const auto& grid = document.tempo;
    const int first = firstDownbeat (grid);

    // The half of the beats that holds the most downbeats; on a tie (an odd
    // meter) the half with the first one.
    int kept[2] = { 0, 0 };
    for (int k = 0; k < grid.size(); ++k)
        if (grid.getReference (k).barBeat == 1)
            ++kept[k % 2];
    const int phase = kept[1] > kept[0] || (kept[1] == kept[0] && first >= 0 && first % 2 == 1) ? 1 : 0;

    std::vector<double> times;
    for (int k = phase; k < grid.size(); k += 2)
        times.push_back (grid.getReference (k).time);
    if (times.size() < 2)
        return false;

    if (first < 0)
        return adopt (document, BeatGrid::make (times, {}));
    return adopt (document, barred (times, grid.getReference (first).time, BeatGrid::beatsPerBar (grid)));
}

bool makeDownbeat (ChordDocument& document, double time)
{
    if (! BeatGrid::present (document) || ! std::isfinite (time))
        return false;

    const auto meter = BeatGrid::beatsPerBar (document.tempo);
    return adopt (document, barred (BeatGrid::times (document.tempo), time, meter > 0 ? meter : 4));
}

bool setMeter (ChordDocument& document, int beatsPerBar)
{
    if (! BeatGrid::present (document) || beatsPerBar < 2 || beatsPerBar > 12)
        return false;

    const auto& grid = document.tempo;
    const int first = std::max (0, firstDownbeat (grid));
    return adopt (document, barred (BeatGrid::times (grid), grid.getReference (first).time, beatsPerBar));
}

bool nudge (ChordDocument& document, double seconds)
{
    if (! BeatGrid::present (document) || ! std::isfinite (seconds) || seconds == 0.0)
        return false;

    std::vector<double> times;
    std::vector<int> inBar;
    for (const auto& point : document.tempo)
    {
        const double time = point.time + seconds;
        if (time < 0.0 || (document.duration > 0.0 && time > document.duration))
            continue;
        times.push_back (time);
        inBar.push_back (point.barBeat);
    }
    return adopt (document, BeatGrid::make (times, inBar));
}

bool tap (ChordDocument& document, const std::vector<double>& taps)
{
    const auto count = (int) taps.size();
    if (document.captured || document.duration <= 0.0 || count < minimumTaps)
        return false;
    for (double t : taps)
        if (! std::isfinite (t))
            return false;

    // The steady beat closest to the taps: a least-squares line through
    // (tap number, time), whose slope is the beat and whose value at the
    // first tap its phase. A hand's jitter spreads evenly over the line.
    const auto fitted = BeatGrid::line (taps.data(), count);
    const double beat = fitted.slope;
    if (! (beat >= 60.0 / 300.0 && beat <= 60.0 / 30.0))
        return false;

    // A skipped or doubled tap is no tempo: every tap must sit within a
    // quarter of a beat of the line.
    const double phase = fitted.intercept;
    for (int k = 0; k < count; ++k)
        if (std::abs (taps[(size_t) k] - (phase + k * beat)) > 0.25 * beat)
            return false;

    // Counted rather than added up, so that the last beat of a long song is
    // as exact as the first.
    const double start = phase - std::floor (phase / beat) * beat;
    std::vector<double> times;
    for (int k = 0; start + k * beat <= document.duration; ++k)
        times.push_back (start + k * beat);

    // The bar's phase from the grid there was, when it knew one.
    const auto& old = document.tempo;
    const bool hadGrid = BeatGrid::present (document);
    const auto oldMeter = hadGrid ? BeatGrid::beatsPerBar (old) : 0;
    double downbeat = phase;
    if (oldMeter > 0)
    {
        const auto downbeats = BeatGrid::downbeats (old);
        downbeat = *std::min_element (downbeats.begin(), downbeats.end(),
                                      [&] (double a, double b) { return std::abs (a - taps[0]) < std::abs (b - taps[0]); });
    }
    return adopt (document, barred (times, downbeat, oldMeter > 0 ? oldMeter : 4));
}

bool snapChords (ChordDocument& document)
{
    if (! BeatGrid::present (document))
        return false;

    const auto& grid = document.tempo;
    auto chords = document.chords;
    const auto joined = [] (double end, double start) { return std::abs (end - start) < ChordDocument::joinTolerance; };
    const double shortest = ChordDocument::minimumSpan - slack;
    bool moved = false;

    // Left to right, each border checked against the spans as they are by
    // then, so that two borders near one beat never squeeze a span away.
    for (int i = 0; i < chords.size(); ++i)
    {
        auto& span = chords.getReference (i);
        const bool sharedStart = i > 0 && joined (chords.getReference (i - 1).end, span.start);

        if (i > 0 || span.start > ChordDocument::joinTolerance)
        {
            const double target = beatFor (grid, span.start);
            const double lowest = ! sharedStart ? (i > 0 ? chords.getReference (i - 1).end : 0.0)
                                                : chords.getReference (i - 1).start + shortest;
            if (target != span.start && target >= lowest && target <= span.end - shortest)
            {
                if (sharedStart)
                {
                    chords.getReference (i - 1).end = target;
                    chords.getReference (i - 1).edited = true;
                }
                span.start = target;
                span.edited = true;
                moved = true;
            }
        }

        const bool sharedEnd = i + 1 < chords.size() && joined (span.end, chords.getReference (i + 1).start);
        if (! sharedEnd && span.end < document.duration - ChordDocument::joinTolerance)
        {
            const double target = beatFor (grid, span.end);
            const double highest = i + 1 < chords.size() ? chords.getReference (i + 1).start : document.duration;
            if (target != span.end && target <= highest && target >= span.start + shortest)
            {
                span.end = target;
                span.edited = true;
                moved = true;
            }
        }
    }

    if (moved)
        document.chords = chords;
    return moved;
}
}
