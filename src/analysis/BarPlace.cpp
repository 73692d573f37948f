#include "analysis/BarFinder.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{

// How much each cue says "a bar starts here", among the places of the bar
// the harmony leaves open (see harmonyLead).
constexpr std::array<double, BarFinder::cueCount> downbeatWeight { 1.0, 0.25, 0.25, 1.0 };

// Harmony leads: chords change on the bar line far more reliably than any
// accent falls on it (a half-time snare, a kick on three, a pushed bass all
// put accents elsewhere). So a place of the bar stays a candidate for the
// downbeat only while it holds at least this share of the changes the
// busiest place holds; where two places are close (two chords to the bar),
// the bass note that opens the bar and rings through it decides, with the
// kick and a crash helping.
constexpr double harmonyLead = 0.7;

// Fewer changes a bar than this at the busiest place and the harmony says
// nothing about the bar (one chord for the whole song, or none found).
constexpr double harmonyFloor = 0.1;

// How much a cue's regular pattern tells the bar's length, whatever beat of
// the bar it favours: a snare on two and four marks four-beat bars as well as
// a kick on one does.
constexpr std::array<double, BarFinder::cueCount> meterWeight { 1.0, 0.5, 0.5, 0.5 };

// Each cue over the song's beats, shifted and scaled to a mean of 0 and a
// spread of 1, so cues in different units add up; a cue that never varies
// is all zeros and says nothing.
std::vector<BarFinder::Evidence> standardised (std::vector<BarFinder::Evidence> e)
{
    const auto n = (double) e.size();
    for (int c = 0; c < BarFinder::cueCount; ++c)
    {
        double sum = 0.0, squares = 0.0;
        for (const auto& row : e)
            sum += row[(size_t) c];
        const auto mean = sum / n;
        for (const auto& row : e)
            squares += (row[(size_t) c] - mean) * (row[(size_t) c] - mean);
        const auto spread = std::sqrt (squares / n);
        for (auto& row : e)
            row[(size_t) c] = spread > 1e-9 ? (row[(size_t) c] - mean) / spread : 0.0;
    }
    return e;
}

// Each cue's mean at each place of a bar of `meter` beats, counting places
// from the song's first beat.
std::vector<BarFinder::Evidence> profile (const std::vector<BarFinder::Evidence>& z, int meter)
{
    std::vector<BarFinder::Evidence> sums ((size_t) meter, BarFinder::Evidence {});
    std::vector<int> counts ((size_t) meter, 0);
    for (size_t i = 0; i < z.size(); ++i)
    {
        for (int c = 0; c < BarFinder::cueCount; ++c)
            sums[i % (size_t) meter][(size_t) c] += z[i][(size_t) c];
        ++counts[i % (size_t) meter];
    }
    for (int m = 0; m < meter; ++m)
        for (auto& v : sums[(size_t) m])
            v /= std::max (1, counts[(size_t) m]);
    return sums;
}

// How well bars of `meter` beats explain the cues' ups and downs: the share
// of each cue's variance that its per-place means carry, weighed by the
// number of places so a longer bar does not win for having more of them.
double meterFit (const std::vector<BarFinder::Evidence>& z, int meter)
{
    const auto means = profile (z, meter);
    double fit = 0.0;
    for (int c = 0; c < BarFinder::cueCount; ++c)
    {
        double between = 0.0;
        for (const auto& m : means)
            between += m[(size_t) c] * m[(size_t) c];
        // With unit variance, `between / meter` is the share explained; an
        // unrelated cue still explains about (meter - 1) / n of it by chance.
        const auto share = between / meter - (meter - 1.0) / (double) z.size();
        fit += meterWeight[(size_t) c] * share;
    }
    return fit;
}

// A beat tracker that drops or adds a beat (at a tempo change, in a break)
// moves every bar after it. The harmony shows that plainly: before the slip
// the changes sit on one place of the bar, after it on another. So the song
// may split once, where each side's changes clearly hold one place (as
// harmonyLead has it), each at least this many times, and the places differ;
// anything less clear keeps one downbeat for the whole song.
constexpr double shiftChanges = 4.0;

struct Shift
{
    size_t at = 0;     // the first beat of the second part
    int before = 0;    // the downbeat's place (beat index modulo the meter) up to there
    int after = 0;     // and from there on
};

std::optional<Shift> harmonyShift (const std::vector<BarFinder::Evidence>& raw, int meter)
{
    const auto n = raw.size();
    // sums[m][i]: the changes on beats before i whose index is m modulo the meter.
    std::vector<std::vector<double>> sums ((size_t) meter, std::vector<double> (n + 1, 0.0));
    for (size_t i = 0; i < n; ++i)
        for (int m = 0; m < meter; ++m)
            sums[(size_t) m][i + 1] = sums[(size_t) m][i] + ((int) (i % (size_t) meter) == m ? raw[i][BarFinder::harmony] : 0.0);

    auto clearPlace = [&] (size_t from, size_t to) -> std::optional<int> {
        int best = 0;
        for (int m = 1; m < meter; ++m)
            if (sums[(size_t) m][to] - sums[(size_t) m][from] > sums[(size_t) best][to] - sums[(size_t) best][from])
                best = m;
        const auto most = sums[(size_t) best][to] - sums[(size_t) best][from];
        if (most < shiftChanges)
            return std::nullopt;
        for (int m = 0; m < meter; ++m)
            if (m != best && sums[(size_t) m][to] - sums[(size_t) m][from] >= harmonyLead * most)
                return std::nullopt;
        return best;
    };

    std::optional<Shift> found;
    double support = -1.0;
    for (auto k = (size_t) meter; k + (size_t) meter <= n; ++k)
    {
        const auto before = clearPlace (0, k);
        const auto after = clearPlace (k, n);
        if (! before || ! after || *before == *after)
            continue;
        // Where the slip sits: the split that leaves the most changes on each
        // side's own place.
        const auto held = sums[(size_t) *before][k] + sums[(size_t) *after][n] - sums[(size_t) *after][k];
        if (held > support)
        {
            support = held;
            found = Shift { k, *before, *after };
        }
    }
    return found;
}

double downbeatScore (const std::vector<BarFinder::Evidence>& means, int place)
{
    const auto meter = (int) means.size();
    double score = 0.0;
    for (int c = 0; c < BarFinder::cueCount; ++c)
    {
        double others = 0.0;
        for (int m = 0; m < meter; ++m)
            if (m != place)
                others += means[(size_t) m][(size_t) c];
        score += downbeatWeight[(size_t) c] * (means[(size_t) place][(size_t) c] - others / (meter - 1));
    }
    return score;
}
} // namespace

BarFinder::Bars BarFinder::place (const std::vector<double>& beats, const juce::Array<ChordSpan>& chords) const
{
    Bars bars;
    if (beats.empty())
        return bars;

    const auto raw = evidence (beats, chords);
    const auto z = standardised (raw);
    bars.beatsPerBar = meterFit (z, 3) > meterFit (z, 4) ? 3 : 4;
    const auto meter = bars.beatsPerBar;

    const auto changes = profile (raw, meter);
    double most = 0.0;
    for (const auto& m : changes)
        most = std::max (most, m[BarFinder::harmony]);
    auto open = [&] (int place) {
        return most < harmonyFloor || changes[(size_t) place][BarFinder::harmony] >= harmonyLead * most;
    };

    const auto means = profile (z, meter);
    int first = -1;
    for (int m = 0; m < meter; ++m)
        if (open (m) && (first < 0 || downbeatScore (means, m) > downbeatScore (means, first)))
            first = m;

    const auto shift = harmonyShift (raw, meter);
    bars.inBar.resize (beats.size());
    for (size_t i = 0; i < beats.size(); ++i)
    {
        const auto downbeat = ! shift ? first : (i < shift->at ? shift->before : shift->after);
        bars.inBar[i] = (int) ((i + (size_t) (meter - downbeat)) % (size_t) meter) + 1;
    }
    return bars;
}
