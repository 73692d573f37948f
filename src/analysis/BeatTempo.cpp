#include "analysis/BeatTempo.h"

#include "document/BeatGrid.h"

#include <algorithm>
#include <cmath>

namespace BeatTempo
{
namespace
{
// Intervals a local tempo is measured over: long enough that the onset
// function's steps (11.6 ms) hardly count, short enough to see a drift.
constexpr int run = 8;

// Intervals the reported tempo is measured over. The tracker keeps a beat
// period of whole onset steps and corrects the drift that leaves with a step
// now and then (a 120 BPM click is 43 steps a beat, and every fifteenth or
// so beat 44): only a stretch long enough to hold those corrections gives
// the tempo itself rather than its rounding to a step, where it agrees with
// the short stretches' tempo.
constexpr int tempoRun = 32;

// A song is stable when this share of its local tempi keeps within
// `tolerance` of its median: a beat the tracker misplaced now and then does
// not make a steady song unsteady, a sway of ±3 % does.
constexpr double keptShare = 0.9;
constexpr double tolerance = 0.02;

// Fewer local tempi than this cannot show whether the song holds its tempo.
constexpr int fewestRuns = 8;

juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}
} // namespace

TempoAnalysis::Result of (const std::vector<double>& beatTimes)
{
    TempoAnalysis::Result result;
    if (beatTimes.size() < 2)
    {
        result.note = text ("节奏不明确，未得到可靠BPM；请手动设置");
        return result;
    }

    const auto span = std::min<size_t> ((size_t) run, beatTimes.size() - 1);
    std::vector<double> local;
    local.reserve (beatTimes.size());
    for (size_t k = 0; k + span < beatTimes.size(); ++k)
        local.push_back ((beatTimes[k + span] - beatTimes[k]) / (double) span);

    const auto interval = median (local);
    const auto longSpan = std::min<size_t> ((size_t) tempoRun, beatTimes.size() - 1);
    // Each stretch's interval is the slope of the line through all of its
    // beats, so that no single beat's rounding to a step decides it.
    std::vector<double> longer;
    for (size_t k = 0; k + longSpan < beatTimes.size(); ++k)
        longer.push_back (BeatGrid::line (beatTimes.data() + k, (int) longSpan + 1).slope);
    // Where the song changes its tempo the long stretches straddle the
    // change; the short ones then tell the tempo the song mostly keeps.
    const auto fine = median (longer);
    result.bpm = std::round (600.0 / (std::abs (fine / interval - 1.0) <= 0.01 ? fine : interval)) / 10.0;

    if ((int) local.size() >= fewestRuns)
    {
        const auto kept = std::count_if (local.begin(), local.end(),
                                         [&] (double d) { return std::abs (d / interval - 1.0) <= tolerance; });
        result.stable = (double) kept >= keptShare * (double) local.size();
    }
    result.note = result.stable ? text ("周期估算稳定；仍请试听核对节拍层级")
                                : text ("节奏需复核；可能存在节拍层级或变速歧义");
    return result;
}
}
