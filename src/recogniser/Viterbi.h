#pragma once

#include <ostream>
#include <vector>

namespace Recogniser
{
using Matrix = std::vector<std::vector<double>>;

// Most likely state sequence of a hidden Markov model, one state per row of
// obs, decoded in the probability domain with the forward scores normalised
// every frame. delta receives the normalised scores (frame f, state j at
// f * states + j; rows of obs times states values), scale one normaliser per
// frame. Ties go to the lower predecessor index; a state whose observation
// is not positive keeps the last state as predecessor.
std::vector<int> ViterbiPath (const std::vector<double>& init,
                              const Matrix& trans,
                              const Matrix& obs,
                              double* delta,
                              std::vector<double>* scale,
                              std::ostream& diagnostics);

// The same decoding for a transition matrix with `stay` on the diagonal and
// `move` everywhere else, finding every state's best predecessor from the
// previous frame's two best scores instead of a scan over all states. The
// result, delta and scale are identical to ViterbiPath's with that matrix.
std::vector<int> stickyViterbiPath (const std::vector<double>& init,
                                    double stay,
                                    double move,
                                    const Matrix& obs,
                                    double* delta,
                                    std::vector<double>* scale);
} // namespace Recogniser
