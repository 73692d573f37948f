#pragma once

#include "recogniser/Viterbi.h"

#include <ostream>

// The direct form of the decoder, for any transition matrix: every state's
// best predecessor found by a scan over all states. The tests hold the
// recogniser's decoder to its results exactly.
namespace Recogniser
{
// Most likely state sequence of a hidden Markov model, one state per row of
// obs, decoded in the probability domain with the forward scores normalised
// every frame. delta receives the normalised scores (frame f, state j at
// f * states + j; rows of obs times states values), scale one normaliser per
// frame. Ties go to the lower predecessor index; a state whose observation
// is not positive keeps the last state as predecessor. Matrices of the wrong
// size are reported on diagnostics.
std::vector<int> ViterbiPath (const std::vector<double>& init,
                              const Matrix& trans,
                              const Matrix& obs,
                              double* delta,
                              std::vector<double>* scale,
                              std::ostream& diagnostics);
} // namespace Recogniser
