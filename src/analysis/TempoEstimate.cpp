/*
 * Decides from a song's measurements which tempo to report and whether to call it stable. Signals
 * that are silent or hardly change in level are turned away first. The spacing of the envelope's
 * peaks then gives a second opinion, which replaces the detector's tempo when the two fit the same
 * beat or the detector has none. The choice must lie within the accepted range before it is
 * refined and the song's halves are compared with it.
 */
#include "analysis/Tempo.h"
#include "analysis/TempoSettings.h"

#include <algorithm>
#include <cmath>

namespace TempoAnalysis
{
namespace
{
using namespace Settings;

double frameSeconds (int frames) { return frames * (double) envelopeFrame / analysisRate; }

juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

bool hasNoRhythm (const Measurements& m)
{
    // Mean power below 1e-10 is under -100 dB relative to full scale.
    if (m.songEnergy / (double) std::max<juce::int64> (m.sampleCount, 1) < 1e-10)
        return true;

    const auto blocks = (double) std::max (m.blocks, 1);
    const auto mean = m.levelSum / blocks;
    // Rounding can push this slightly below zero for an even signal, hence the clamp before the
    // root. A mean level of 0.2 with a deviation of 0.001 gives 0.005, which counts as no rhythm.
    const auto variance = m.levelSquareSum / blocks - mean * mean;
    return std::sqrt (std::max (variance, 0.0)) / std::max (mean, 1e-9) < 0.008;
}

std::vector<int> envelopePeaks (const std::vector<double>& env)
{
    // The envelope must not be empty; periodicTempo makes sure of it.
    const auto threshold = 0.2 * *std::max_element (env.begin(), env.end());
    std::vector<int> peaks;

    for (int u = 1; u + 1 < (int) env.size(); ++u)
    {
        // Unequal comparisons make a flat top count once, at its last frame: in 1, 3, 3, 2 only
        // the second 3 passes.
        if (! (env[(size_t) u] >= threshold && env[(size_t) u] >= env[(size_t) u - 1] && env[(size_t) u] > env[(size_t) u + 1]))
            continue;

        // Two onsets closer than 0.13 s are one beat: keep the stronger.
        if (! peaks.empty() && frameSeconds (u - peaks.back()) < 0.13)
        {
            if (env[(size_t) u] > env[(size_t) peaks.back()])
                peaks.back() = u;
        }
        else
        {
            peaks.push_back (u);
        }
    }
    return peaks;
}
} // namespace

// Whether a, times one of the ratios, lands on b. The tolerance follows b, so the order of
// arguments matters; 60 against 121 passes, as 120 is within 3.025.
bool samePulseLevel (double a, double b)
{
    if (a <= 0.0)
        return false;

    const auto tolerance = std::max (0.025 * b, 2.0);
    for (auto k : { 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0, 3.0, 4.0 })
        if (std::abs (k * a - b) <= tolerance)
            return true;
    return false;
}

std::optional<double> periodicTempo (const std::vector<double>& envelope)
{
    if (envelope.size() < 100)
        return std::nullopt;

    const auto peaks = envelopePeaks (envelope);
    if (peaks.size() < 10)
        return std::nullopt;

    std::vector<double> intervals;
    for (size_t k = 1; k < peaks.size(); ++k)
        intervals.push_back (frameSeconds (peaks[k] - peaks[k - 1]));

    // Each interval of a plausible length is tried as the beat, and the one with the most others
    // near it wins; on a tie the earlier stays.
    int bestCount = 0;
    double bestAverage = 0.0;
    for (auto w : intervals)
    {
        if (w < 60.0 / fastestBpm || w > 60.0 / slowestBpm)
            continue;

        const auto tolerance = std::max (0.04 * w, 0.02);
        int count = 0;
        double sum = 0.0;
        for (auto d : intervals)
            if (std::abs (d - w) <= tolerance)
            {
                ++count;
                sum += d;
            }

        if (count > bestCount)
        {
            bestCount = count;
            bestAverage = sum / count;
        }
    }

    // The group must be both large and dominant: 8 of 10 intervals are enough, but 12 intervals
    // need 10. An average of 0.5 s gives 120 BPM.
    if (bestCount >= 8 && bestCount >= 0.8 * (double) intervals.size())
        return 60.0 / bestAverage;
    return std::nullopt;
}

Result judge (const Measurements& m)
{
    Result result;

    if (hasNoRhythm (m))
    {
        result.note = text ("未检测到明确节奏，请手动设置BPM");
        return result;
    }

    auto chosen = m.wholeBpm;
    bool periodic = false;

    // The range is checked again because the average can fall just outside the limits its
    // candidate met.
    if (auto p = periodicTempo (m.envelope); p && *p >= slowestBpm && *p <= fastestBpm)
    {
        if (m.wholeBpm <= 0.0 || samePulseLevel (m.wholeBpm, *p))
        {
            chosen = *p;
            periodic = true;
        }
    }

    if (! std::isfinite (chosen) || chosen > fastestBpm || chosen < slowestBpm)
    {
        result.note = text ("节奏不明确，未得到可靠BPM；请手动设置");
        return result;
    }

    // Only the reported value is refined. The judgement below compares the
    // half-song detectors with the tempo they were chosen against, so the
    // detector's own bias does not count as a change of tempo.
    result.bpm = std::round (refineTempo (m.envelope, chosen) * 10.0) / 10.0;

    if (m.duration >= shortestStableSong && m.firstBpm > 0.0 && m.secondBpm > 0.0)
    {
        if (periodic)
        {
            // Each half may sit at another pulse level of the same beat.
            result.stable = samePulseLevel (m.firstBpm, chosen) && samePulseLevel (m.secondBpm, chosen);
        }
        else
        {
            // Without periodic peaks the halves must agree directly, not by multiples. At 120 the
            // tolerance is 3 BPM, so 118.5 and 121 pass, while 60 and 120 do not.
            const auto tolerance = std::max (0.025 * chosen, 2.0);
            result.stable = std::abs (m.firstBpm - m.secondBpm) <= tolerance
                         && std::abs (m.firstBpm - chosen) <= tolerance;
        }
    }

    result.note = result.stable ? text ("周期估算稳定；仍请试听核对节拍层级")
                                : text ("节奏需复核；可能存在节拍层级或变速歧义");
    return result;
}
}
