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

// Harmony as evidence of the level: chords mostly change once a bar (every
// three or four beats), often every two, now and then every eight, rarely
// on odd or very long counts. Each chord's length in a level's pulses is
// weighed by how likely a chord of that many beats is (1 for a bar), and the
// level by the log of the mean over its chords, at a weight that lets the
// harmony settle a level the onsets leave open (even eighths, a snare on
// three read as a slow backbeat). A mean, not the most common length: a
// missed change (a chord twice as long) or a stray one (a chord cut at a
// random point) costs every level a little instead of moving the count.
// It needs a few changes to count at all.
constexpr double harmonyWeight = 2.5;
constexpr int fewestChanges = 4;

double chordLikelihood (double beats)
{
    const auto n = (int) std::lround (beats);
    switch (n)
    {
        case 3: case 4: return 1.0;
        case 2: return 0.45;
        case 6: case 8: return 0.2;
        case 5: case 7: return 0.1;
        default: return 0.05; // none, one, or more than eight
    }
}

// A chord change falls on a beat. When the onsets barely tell a level's
// pulses from the points halfway between them (as much there as on them),
// a level moves by half a pulse when at least this share of its chord
// changes come with their attack in the middle half between its pulses.
constexpr double openBetween = 0.65;
constexpr double offBeatShare = 0.6;

double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

double harmonyFit (const std::vector<double>& chordLengths, int pulse)
{
    double sum = 0.0;
    for (auto length : chordLengths)
        sum += chordLikelihood (length / pulse);
    return std::log (sum / (double) chordLengths.size());
}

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

std::vector<double> changePositions (const std::vector<double>& changeHops, const std::vector<double>& beatHops)
{
    std::vector<double> found;
    if (beatHops.size() < 2)
        return found;
    for (auto h : changeHops)
    {
        if (h < beatHops.front() || h >= beatHops.back())
            continue;
        const auto k = (size_t) (std::upper_bound (beatHops.begin(), beatHops.end(), h) - beatHops.begin()) - 1;
        found.push_back ((double) (k * steps) + steps * (h - beatHops[k]) / (beatHops[k + 1] - beatHops[k]));
    }
    return found;
}

std::vector<Candidate> candidates (const std::vector<double>& positions, const std::vector<double>& bassPositions, double trackedBpm,
                                   const std::vector<double>& changes)
{
    std::vector<Candidate> found;
    const auto overall = meanAt (positions, 0, 1);
    std::vector<double> chordLengths; // in positions
    if ((int) changes.size() >= fewestChanges)
        for (size_t i = 1; i < changes.size(); ++i)
            chordLengths.push_back (changes[i] - changes[i - 1]);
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
        if (! chordLengths.empty())
        {
            best.chordBeats = median (chordLengths) / pulse;
            best.score += harmonyWeight * harmonyFit (chordLengths, pulse);
        }
        found.push_back (best);
    }
    std::sort (found.begin(), found.end(), [] (const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return found;
}

Candidate onTheChanges (Candidate level, const std::vector<double>& changes, const std::vector<double>& positions)
{
    // Only where the onsets leave the beat and its off-beat open: where they
    // mark the beat, changes between beats are chords pushed ahead of it
    // (common in syncopated music), not a grid half a beat off.
    if ((int) changes.size() < fewestChanges || level.between < openBetween || positions.empty())
        return level;
    int between = 0;
    for (auto c : changes)
    {
        // The attack that brings the new chord: the strongest onset from a
        // little before the reported change to half a pulse after it.
        const auto from = std::max (0L, (long) std::floor (c - 0.25 * level.pulse));
        const auto to = std::min ((long) positions.size(), (long) std::ceil (c + 0.5 * level.pulse));
        auto attack = from;
        for (auto p = from; p < to; ++p)
            if (positions[(size_t) p] > positions[(size_t) attack])
                attack = p;
        const auto along = (double) (attack - level.phase) / level.pulse;
        const auto fraction = along - std::floor (along);
        if (fraction >= 0.25 && fraction < 0.75)
            ++between;
    }
    if (between >= offBeatShare * (double) changes.size())
        level.phase = (level.phase + level.pulse / 2) % level.pulse;
    return level;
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
