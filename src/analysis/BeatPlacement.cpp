#include "analysis/BeatPlacement.h"

#include <dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>

namespace BeatPlacement
{
namespace
{
// An onset is a value of the onset function above this share of the
// song's strong onsets (the 90th percentile of its local peaks).
constexpr double onsetShareOfStrong = 0.15;

// The music starts this long before its first onset's peak and ends this
// long after its last, in seconds.
constexpr double onsetReach = 0.05;

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const auto at = (size_t) std::min ((double) values.size() - 1, fraction * (double) values.size());
    std::nth_element (values.begin(), values.begin() + (long) at, values.end());
    return values[at];
}

double onsetThreshold (const std::vector<double>& strength)
{
    std::vector<double> peaks;
    for (size_t i = 1; i + 1 < strength.size(); ++i)
        if (strength[i] > 0.0 && strength[i] >= strength[i - 1] && strength[i] > strength[i + 1])
            peaks.push_back (strength[i]);
    return onsetShareOfStrong * percentile (std::move (peaks), 0.9);
}
} // namespace

std::vector<double> track (const BeatAnalysis::Onsets& onsets)
{
    std::vector<double> beats;
    if (onsets.strength.size() < 8)
        return beats;
    TempoTrackV2 tracker ((float) (BeatAnalysis::hop / onsets.hopSeconds), BeatAnalysis::hop);
    // The tracker writes one period per onset value into a vector sized by
    // the caller: it does not grow it itself.
    std::vector<double> periods (onsets.strength.size(), 0.0);
    std::vector<double> tempi;
    tracker.calculateBeatPeriod (onsets.strength, periods, tempi, 120.0, false);
    tracker.calculateBeats (onsets.strength, periods, beats, 0.9, 4.0);
    return beats;
}

std::vector<double> toSeconds (const std::vector<double>& beatHops, const BeatAnalysis::Onsets& onsets)
{
    std::vector<double> times;
    const auto& strength = onsets.strength;
    const auto threshold = onsetThreshold (strength);
    // The music plays from its first onset to its last.
    long first = -1, last = -1;
    for (long i = 0; i < (long) strength.size(); ++i)
        if (strength[(size_t) i] > threshold)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0 || threshold <= 0.0)
        return times;

    const auto start = first * onsets.hopSeconds - onsetReach;
    const auto end = last * onsets.hopSeconds + onsetReach;
    times.reserve (beatHops.size());
    for (auto h : beatHops)
    {
        const auto t = std::max (0.0, h * onsets.hopSeconds - trackerLag);
        if (t >= start && t <= end)
            times.push_back (t);
    }
    return times;
}
}
