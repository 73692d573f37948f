#include "analysis/BarFinder.h"

#include <algorithm>
#include <cmath>

namespace
{
// Band edges: the kick and the bass's fundamental; cymbals, hats and the
// snare's rattle. (A middle band for the snare's body and the chords told
// nothing the others did not, on the rendered beat set.)
constexpr double lowTop = 150.0;
constexpr double highBottom = 5000.0;

// Where a beat's onset may sit around the beat's time: players and trackers
// land a little early or late.
constexpr double onsetBefore = 0.04, onsetAfter = 0.06;

// A chord change belongs to the beat it comes up to when it falls within
// this share of a beat before it, else to the beat before when it falls
// within the rest. Harmony is pushed ahead of the beat far more often than
// it lags (a bass or a chord anticipating the bar by an eighth), and the
// chord run itself tends to report a change a little early; on the rendered
// set, changes land from a few hundredths to six tenths of a beat early.
constexpr double anticipation = 0.7;
} // namespace

BarFinder::BarFinder (double sampleRate)
    : rate (sampleRate > 0.0 ? sampleRate : 44100.0),
      hop (std::max (1, (int) std::lround (rate * 0.01)))
{
    const auto lowRate = rate / lowStep;
    for (auto& f : lowPass)
        f.setCoefficients (juce::IIRCoefficients::makeLowPass (lowRate, std::min (lowTop, 0.45 * lowRate)));
    highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, std::min (highBottom, 0.45 * rate)));

    // About ten minutes of frames up front; longer songs grow the lists once
    // in a while, never per sample.
    for (auto& l : levels)
        l.reserve (60000);
    scratch.resize (4096);
}

void BarFinder::add (const float* mono, int count)
{
    for (int done = 0; done < count;)
    {
        // The high band a block at a time (no call per sample).
        const auto n = std::min (count - done, (int) scratch.size());
        std::copy_n (mono + done, n, scratch.data());
        highPass.processSamples (scratch.data(), n);

        for (int s = 0; s < n; ++s)
        {
            const auto h = scratch[(size_t) s];
            sums[high] += (double) h * h;
            ++counts[high];

            stepSum += mono[done + s];
            if (++stepFilled == lowStep)
            {
                auto y = stepSum / lowStep;
                for (auto& f : lowPass)
                    y = f.processSingleSampleRaw (y);
                sums[low] += (double) y * y;
                ++counts[low];
                stepSum = 0.0f;
                stepFilled = 0;
            }

            if (++filled == hop)
            {
                for (int b = 0; b < bandCount; ++b)
                {
                    levels[(size_t) b].push_back ((float) (sums[(size_t) b] / std::max (1, counts[(size_t) b])));
                    sums[(size_t) b] = 0.0;
                    counts[(size_t) b] = 0;
                }
                filled = 0;
            }
        }
        done += n;
    }
}

std::vector<BarFinder::Evidence> BarFinder::evidence (const std::vector<double>& beats,
                                                      const juce::Array<ChordSpan>& chords) const
{
    const auto n = beats.size();
    std::vector<Evidence> out (n, Evidence {});
    if (n == 0)
        return out;

    const auto frames = (int) levels[low].size();
    const auto frameRate = rate / hop;
    auto frameAt = [&] (double t) { return (int) std::floor (t * frameRate); };
    // A beat's length; a lone beat, or a beat doubled by its tracker, gets a
    // usable one rather than none.
    auto period = [&] (size_t i) {
        if (n < 2)
            return 0.5;
        return std::max (0.01, i + 1 < n ? beats[i + 1] - beats[i] : beats[i] - beats[i - 1]);
    };

    // Each band's level in log form, floored 60 dB under its loudest frame so
    // silence between notes does not read as huge swings; its rise over two
    // frames is the band's onset strength.
    std::array<std::vector<float>, bandCount> logs, rises;
    for (int b = 0; b < bandCount; ++b)
    {
        const auto& l = levels[(size_t) b];
        const auto top = l.empty() ? 0.0f : *std::max_element (l.begin(), l.end());
        const auto floor = 1e-6f * top + 1e-12f;
        auto& g = logs[(size_t) b];
        auto& r = rises[(size_t) b];
        g.resize (l.size());
        r.assign (l.size(), 0.0f);
        for (size_t k = 0; k < l.size(); ++k)
            g[k] = std::log (l[k] + floor);
        for (size_t k = 2; k < l.size(); ++k)
            r[k] = std::max (0.0f, g[k] - g[k - 2]);
    }

    auto peakRise = [&] (int band, double t) {
        const auto from = std::max (0, frameAt (t - onsetBefore));
        const auto to = std::min (frames - 1, frameAt (t + onsetAfter));
        float best = 0.0f;
        for (int k = from; k <= to; ++k)
            best = std::max (best, rises[(size_t) band][(size_t) k]);
        return (double) best;
    };
    auto meanLog = [&] (int band, double from, double to) {
        const auto a = std::max (0, frameAt (from));
        const auto z = std::min (frames - 1, std::max (a, frameAt (to)));
        if (a >= frames)
            return 0.0;
        double sum = 0.0;
        for (int k = a; k <= z; ++k)
            sum += logs[(size_t) band][(size_t) k];
        return sum / (z - a + 1);
    };

    for (size_t i = 0; i < n; ++i)
    {
        out[i][lowOnset] = peakRise (low, beats[i]);
        out[i][highOnset] = peakRise (high, beats[i]);
        out[i][lowLevel] = meanLog (low, beats[i], beats[i] + 0.5 * period (i));
    }

    // Harmony: every change of chord goes to its beat (see anticipation). A
    // chord held for less than a beat (often a recognition glitch, or a
    // passing chord) counts for that share only, so a stray short span moves
    // little.
    for (int c = 1; c < chords.size(); ++c)
    {
        const auto& before = chords.getReference (c - 1);
        const auto& after = chords.getReference (c);
        if (after.label == before.label || after.label == "N")
            continue;

        const auto t = after.start;
        const auto next = (size_t) (std::lower_bound (beats.begin(), beats.end(), t) - beats.begin());
        size_t i = 0;
        if (next < n && (next == 0 || beats[next] - t <= anticipation * period (next - 1)))
            i = next;
        else if (next > 0)
            i = next - 1;
        const auto p = period (i);
        if (t < beats[i] - anticipation * p || t > beats[i] + (1.0 - anticipation) * p)
            continue;

        const auto held = std::min (before.end - before.start, after.end - after.start);
        out[i][harmony] += std::clamp (held / p, 0.0, 1.0);
    }
    return out;
}
