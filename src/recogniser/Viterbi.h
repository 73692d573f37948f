#pragma once

#include <vector>

namespace Recogniser
{
using Matrix = std::vector<std::vector<double>>;

// Most likely state sequence of a hidden Markov model whose transition matrix
// has `stay` on the diagonal and `move` everywhere else, one state per row of
// obs, decoded in the probability domain with the forward scores normalised
// every frame. delta receives the normalised scores (frame f, state j at
// f * states + j; rows of obs times states values), scale one normaliser per
// frame. Ties go to the lower predecessor index; a state whose observation
// is not positive keeps the last state as predecessor.
//
// Every state's best predecessor comes from the previous frame's two best
// scores instead of a scan over all states; the result, delta and scale are
// identical to those of the scan.
std::vector<int> stickyViterbiPath (const std::vector<double>& init,
                                    double stay,
                                    double move,
                                    const Matrix& obs,
                                    double* delta,
                                    std::vector<double>* scale);
} // namespace Recogniser
