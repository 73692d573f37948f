#include "analysis/Tempo.h"
#include "analysis/TempoSettings.h"

#include <algorithm>
#include <cmath>

namespace TempoAnalysis
{
namespace
{
using namespace Settings;

constexpr double framesPerSecond = analysisRate / envelopeFrame;

// Where the envelope rises: its positive steps, less their mean, so that a
// held note or a loud passage adds nothing and only the attacks correlate.
std::vector<double> onsetStrength (const std::vector<double>& envelope)
{
    std::vector<double> onsets (envelope.size(), 0.0);
    for (size_t n = 1; n < envelope.size(); ++n)
        onsets[n] = std::max (0.0, envelope[n] - envelope[n - 1]);

    double mean = 0.0;
    for (auto x : onsets)
        mean += x;
    mean /= (double) onsets.size();
    for (auto& x : onsets)
        x -= mean;
    return onsets;
}

// The onsets' autocorrelation, computed only at the lags asked for.
class Autocorrelation
{
public:
    Autocorrelation (const std::vector<double>& onsetsIn, int longestLag)
        : onsets (onsetsIn), values ((size_t) longestLag + 1, 0.0), known ((size_t) longestLag + 1, false)
    {
    }

    double at (int lag)
    {
        if (! known[(size_t) lag])
        {
            values[(size_t) lag] = compute (lag);
            known[(size_t) lag] = true;
        }
        return values[(size_t) lag];
    }

    // Between lags, a cubic through the four nearest values.
    double at (double lag)
    {
        const auto i = (int) std::floor (lag);
        const auto f = lag - i;
        const auto a = at (i - 1), b = at (i), c = at (i + 1), d = at (i + 2);
        return b + 0.5 * f * (c - a + f * (2.0 * a - 5.0 * b + 4.0 * c - d + f * (3.0 * (b - c) + d - a)));
    }

private:
    double compute (int lag) const
    {
        const auto count = (int) onsets.size() - lag;
        const auto* x = onsets.data();
        const auto* y = onsets.data() + lag;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int n = 0;
        for (; n + 4 <= count; n += 4)
        {
            s0 += x[n] * y[n];
            s1 += x[n + 1] * y[n + 1];
            s2 += x[n + 2] * y[n + 2];
            s3 += x[n + 3] * y[n + 3];
        }
        for (; n < count; ++n)
            s0 += x[n] * y[n];
        return (s0 + s1 + s2 + s3) / count;
    }

    const std::vector<double>& onsets;
    std::vector<double> values;
    std::vector<bool> known;
};
} // namespace

double refineTempo (const std::vector<double>& envelope, double bpm)
{
    if (! (bpm >= slowestBpm && bpm <= fastestBpm) || envelope.size() < 100)
        return bpm;

    // The range searched, as beat periods in envelope frames; never past the
    // accepted tempi, so a tempo near either end cannot be pushed out of them.
    const auto periodOf = [] (double tempo) { return framesPerSecond * 60.0 / tempo; };
    const auto shortest = periodOf (std::min (bpm * (1.0 + refinementRange), fastestBpm));
    const auto longest = periodOf (std::max (bpm * (1.0 - refinementRange), slowestBpm));

    const auto onsets = onsetStrength (envelope);
    const auto longestLag = std::min ((double) onsets.size() / 2.0, refinementSpan * framesPerSecond);
    const auto beats = (int) ((longestLag - 3.0) / longest);
    if (beats < 2)
        return bpm;

    Autocorrelation correlation (onsets, (int) longestLag);

    // How well every beat over the span lines up at period p: a comb over
    // many beats, so that the longest lags pin the period to a fraction of a frame.
    auto comb = [&] (double p) {
        double sum = 0.0;
        for (int k = 1; k <= beats; ++k)
            sum += correlation.at (k * p);
        return sum / beats;
    };

    constexpr int steps = 300;
    std::vector<double> scores (steps + 1);
    for (int i = 0; i <= steps; ++i)
        scores[(size_t) i] = comb (shortest + (longest - shortest) * i / steps);

    // An envelope value that is not finite (a damaged float file) leaves nothing to compare.
    if (! std::all_of (scores.begin(), scores.end(), [] (double x) { return std::isfinite (x); }))
        return bpm;

    const auto best = (int) (std::max_element (scores.begin(), scores.end()) - scores.begin());
    const auto energy = correlation.at (0);

    // A peak at the edge lies outside the range; a weak one is what unrelated
    // onsets give by chance. Either way the tempo stays as it was.
    if (best == 0 || best == steps || ! (energy > 0.0) || scores[(size_t) best] < refinementStrength * energy)
        return bpm;

    const auto a = scores[(size_t) best - 1], b = scores[(size_t) best], c = scores[(size_t) best + 1];
    const auto curvature = a - 2.0 * b + c;
    const auto offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
    const auto refined = 60.0 * framesPerSecond / (shortest + (longest - shortest) * (best + offset) / steps);
    return std::clamp (refined, std::max (bpm * (1.0 - refinementRange), slowestBpm),
                       std::min (bpm * (1.0 + refinementRange), fastestBpm));
}
}
