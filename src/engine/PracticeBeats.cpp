#include "engine/PracticeBeats.h"
#include "document/BeatGrid.h"

#include <algorithm>
#include <cmath>

namespace PracticeBeats
{
Beats of (const ChordDocument& document, double bpm)
{
    Beats result;
    const double duration = std::max (0.0, document.duration);

    if (BeatGrid::present (document))
    {
        const bool knowsBars = BeatGrid::beatsPerBar (document.tempo) > 0;
        for (int i = 0; i < document.tempo.size(); ++i)
        {
            const auto& point = document.tempo.getReference (i);
            if (point.time < 0.0 || point.time > duration)
                continue;
            result.times.push_back (point.time);
            result.downbeats.push_back (knowsBars ? point.barBeat == 1 : i % 4 == 0);
        }
        return result;
    }

    if (! (std::isfinite (bpm) && bpm > 0.0) || duration <= 0.0)
        return result;
    const double period = 60.0 / bpm;
    const double offset = std::isfinite (document.gridOffset) ? document.gridOffset : 0.0;
    // The beat on the offset is a downbeat; count back to the song's start.
    const auto firstIndex = (long long) std::ceil ((0.0 - offset) / period - 1.0e-9);
    for (auto k = firstIndex;; ++k)
    {
        const double t = offset + (double) k * period;
        if (t > duration + 1.0e-9)
            break;
        if (t < -1.0e-9)
            continue;
        result.times.push_back (std::max (0.0, t));
        result.downbeats.push_back (((k % 4) + 4) % 4 == 0);
    }
    return result;
}

CountIn countIn (const Beats& beats, double start, double bpm)
{
    CountIn result;
    const double fallback = std::isfinite (bpm) && bpm > 0.0 ? 60.0 / bpm : 0.5;
    const auto& t = beats.times;

    // The song's next beat from `start` (a beat a millisecond early counts).
    const auto next = std::lower_bound (t.begin(), t.end(), start - 0.001);
    if (next == t.end())
    {
        result.period = fallback;
        result.lead = result.beats * result.period;
        return result;
    }

    const auto i = (size_t) (next - t.begin());
    result.period = i + 1 < t.size() ? t[i + 1] - t[i] : i > 0 ? t[i] - t[i - 1] : fallback;
    if (! (result.period > 0.0))
        result.period = fallback;

    // The bar's length there: from the downbeat at or before the beat to the
    // next one.
    size_t bar = i;
    while (bar > 0 && ! beats.downbeats[bar])
        --bar;
    size_t after = bar + 1;
    while (after < t.size() && ! beats.downbeats[after])
        ++after;
    if (beats.downbeats[bar] && after < t.size())
        result.beats = std::clamp ((int) (after - bar), 2, 12);

    // Before the first beat (an intro without a pulse) the grid is carried
    // back at the same period: the count continues into the song's first
    // whole beat after `start`.
    result.lead = result.beats * result.period - std::fmod (std::max (0.0, t[i] - start), result.period);
    return result;
}
}
