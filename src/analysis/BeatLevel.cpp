#include "analysis/BeatLevel.h"

#include <algorithm>
#include <cmath>

namespace BeatLevel
{
namespace
{
// The tempo prior: a log-normal around the tempo listeners tap most readily
// when nothing else decides, an octave wide.
constexpr double preferredBpm = 120.0;
constexpr double priorOctaves = 1.0;

// How much the onsets' evidence weighs against the prior (log-likelihoods):
// - salience: the onsets on a level's pulses against those anywhere; the
//   beat carries the strong attacks, which favours slower levels;
// - between: a level with as much happening halfway between its pulses as
//   on them groups two beats into one, which holds the salience back;
// - bass evenness: a level whose pulses alternate with and without a bass
//   onset is a subdivision of the beat (bass notes and the kick fall on
//   beats). Read from all onsets it would not tell a kick and a snare
//   alternating on the beat from a beat and its off-beat hi-hat, so only
//   the bass counts, and only as a tie-breaker.
// Set on the beat benchmark and the tests' own songs.
constexpr double salienceWeight = 1.5;
constexpr double betweenWeight = 2.0;
constexpr double bassEvennessWeight = 0.25;
constexpr double leastBassEvenness = 0.1;

// Hops either side of a position whose strongest onset counts for it.
constexpr int reach = 2;

double logPrior (double bpm)
{
    const auto octaves = std::log2 (bpm / preferredBpm) / priorOctaves;
    return -0.5 * octaves * octaves;
}

double meanAt (const std::vector<double>& positions, int first, int stride)
{
    double sum = 0.0;
    int count = 0;
    for (auto i = (size_t) first; i < positions.size(); i += (size_t) stride)
    {
        sum += positions[i];
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}
} // namespace

template <typename Value>
std::vector<double> positionStrengths (const std::vector<Value>& onsets, const std::vector<double>& beatHops)
{
    std::vector<double> positions;
    if (beatHops.size() < 2 || onsets.empty())
        return positions;
    positions.reserve ((beatHops.size() - 1) * steps);
    const auto last = (long) onsets.size() - 1;
    for (size_t k = 0; k + 1 < beatHops.size(); ++k)
        for (int j = 0; j < steps; ++j)
        {
            const auto at = beatHops[k] + (beatHops[k + 1] - beatHops[k]) * j / steps;
            const auto centre = (long) std::lround (at);
            double strongest = 0.0;
            for (auto h = std::max (0L, centre - reach); h <= std::min (last, centre + reach); ++h)
                strongest = std::max (strongest, (double) onsets[(size_t) h]);
            positions.push_back (strongest);
        }
    return positions;
}

template std::vector<double> positionStrengths (const std::vector<double>&, const std::vector<double>&);
template std::vector<double> positionStrengths (const std::vector<float>&, const std::vector<double>&);

std::vector<Candidate> candidates (const std::vector<double>& positions, const std::vector<double>& bassPositions, double trackedBpm)
{
    std::vector<Candidate> found;
    const auto overall = meanAt (positions, 0, 1);
    for (auto pulse : candidatePulses)
    {
        // Too few pulses to tell anything by.
        if ((int) positions.size() < 4 * pulse)
            continue;

        Candidate best;
        best.pulse = pulse;
        best.bpm = trackedBpm * steps / pulse;
        best.strength = -1.0;
        for (int phase = 0; phase < pulse; ++phase)
        {
            const auto strength = meanAt (positions, phase, pulse);
            if (strength > best.strength)
            {
                best.strength = strength;
                best.phase = phase;
            }
        }

        const auto tiny = 1e-9;
        best.between = std::min (1.0, meanAt (positions, best.phase + pulse / 2, pulse) / (best.strength + tiny));
        best.salience = (best.strength + tiny) / (overall + tiny);
        const auto even = meanAt (bassPositions, best.phase, 2 * pulse);
        const auto odd = meanAt (bassPositions, best.phase + pulse, 2 * pulse);
        best.bassEvenness = (std::min (even, odd) + tiny) / (std::max (even, odd) + tiny);
        best.score = logPrior (best.bpm) + salienceWeight * std::log (best.salience) - betweenWeight * best.between
                   + bassEvennessWeight * std::log (std::max (best.bassEvenness, leastBassEvenness));
        found.push_back (best);
    }
    std::sort (found.begin(), found.end(), [] (const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return found;
}

std::vector<double> beatsAt (const Candidate& level, const std::vector<double>& beatHops)
{
    std::vector<double> beats;
    if (beatHops.size() < 2)
        return beatHops;
    const auto positions = (long) (beatHops.size() - 1) * steps; // the last tracked beat is position `positions`
    beats.reserve ((size_t) (positions / level.pulse + 2));
    // Pulses before the first tracked beat, when the phase leaves room for
    // one, are extrapolated at the first beat's length.
    const auto firstLength = beatHops[1] - beatHops[0];
    for (long p = level.phase - level.pulse; p <= positions; p += level.pulse)
    {
        if (p < 0)
        {
            const auto at = beatHops[0] + firstLength * p / steps;
            if (at >= 0.0)
                beats.push_back (at);
            continue;
        }
        const auto k = (size_t) std::min (p / steps, positions / steps - 1);
        const auto j = p - (long) k * steps;
        beats.push_back (beatHops[k] + (beatHops[k + 1] - beatHops[k]) * j / steps);
    }
    return beats;
}
}
