/*
 * Finds the best state path by dynamic programming: frame 0 is seeded from the initial
 * distribution, each later frame is scored from the normalised frame before it, and the path is
 * then read backwards through the stored predecessors. The caller's delta buffer carries the
 * scores between frames, so each frame must be normalised before the next reads it. Matrix rows or
 * entries that are absent count as probability 0.
 */
#include "DirectViterbi.h"

namespace Recogniser
{
// The steps the recogniser's decoder shares with this one are written out
// again here: a fault in its copy then shows as a difference from this one.
namespace
{
double entry (const std::vector<double>& row, size_t j)
{
    return j < row.size() ? row[j] : 0.0;
}

// Normalises one frame of delta to sum 1 and records the normaliser; a
// frame where every state scored 0 restarts from the uniform distribution.
void normalise (double* frame, size_t states, double sum, std::vector<double>* scale)
{
    // Scores 0.1 and 0.3 sum to 0.4, become 0.25 and 0.75, and record the factor 2.5.
    if (sum > 0.0)
    {
        for (size_t j = 0; j < states; ++j)
            frame[j] /= sum;
        scale->push_back (1.0 / sum);
    }
    else
    {
        for (size_t j = 0; j < states; ++j)
            frame[j] = 1.0 / (double) states;
        scale->push_back (1.0);
    }
}

// Needs at least one frame, since frames - 1 is unsigned and would wrap at 0.
std::vector<int> backtrack (const double* delta, const std::vector<std::vector<int>>& psi, size_t states, size_t frames)
{
    std::vector<int> path (frames, (int) states - 1);
    const double* last = delta + (frames - 1) * states;
    double best = 0.0;
    for (size_t j = 0; j < states; ++j)
        if (last[j] > best)
        {
            best = last[j];
            path[frames - 1] = (int) j;
        }
    // The test comes before the decrement, so three frames visit f = 1 and 0, and a single frame
    // visits none.
    for (size_t f = frames - 1; f-- > 0;)
        path[f] = psi[f + 1][(size_t) path[f + 1]];
    return path;
}

// Frame 0: the initial distribution weighted by the first observations.
void firstFrame (const std::vector<double>& init, const std::vector<double>& obs, double* delta, std::vector<double>* scale)
{
    const size_t states = init.size();
    double sum = 0.0;
    for (size_t j = 0; j < states; ++j)
    {
        delta[j] = init[j] * entry (obs, j);
        sum += delta[j];
    }
    normalise (delta, states, sum, scale);
}
} // namespace

std::vector<int> ViterbiPath (const std::vector<double>& init,
                              const Matrix& trans,
                              const Matrix& obs,
                              double* delta,
                              std::vector<double>* scale,
                              std::ostream& diagnostics)
{
    const size_t states = init.size();
    const size_t frames = obs.size();

    if (trans.empty() || trans[0].size() != states || trans.size() != states || obs.empty() || obs[0].size() != states)
        diagnostics << "ERROR: matrix sizes inconsistent." << std::endl;
    // Must come before obs[0] is read; a mere size mismatch is reported and decoding continues.
    if (states == 0 || frames == 0)
        return {};

    // The lambda returns a reference, so the empty row has to outlive the call.
    static const std::vector<double> noRow;
    auto transRow = [&trans] (size_t i) -> const std::vector<double>& { return i < trans.size() ? trans[i] : noRow; };

    std::vector<std::vector<int>> psi (frames, std::vector<int> (states, 0));
    firstFrame (init, obs[0], delta, scale);

    for (size_t f = 1; f < frames; ++f)
    {
        const double* previous = delta + (f - 1) * states;
        double* current = delta + f * states;
        double sum = 0.0;
        for (size_t j = 0; j < states; ++j)
        {
            double best = 0.0;
            // This default also stands when every product is 0.
            int arg = (int) states - 1;
            const double observation = entry (obs[f], j);
            if (observation > 0.0)
                for (size_t i = 0; i < states; ++i)
                {
                    const double product = previous[i] * entry (transRow (i), j);
                    if (product > best)
                    {
                        best = product;
                        arg = (int) i;
                    }
                }
            // The observation is common to all predecessors, so it cannot change which one wins.
            current[j] = observation * best;
            psi[f][j] = arg;
            sum += current[j];
        }
        normalise (current, states, sum, scale);
    }

    return backtrack (delta, psi, states, frames);
}
} // namespace Recogniser
