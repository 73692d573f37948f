#pragma once

#include "recogniser/LogFrequency.h"

#include <vector>

namespace Recogniser
{
// Magnitudes of FFT bins 0 .. blockSize/2 - 1 of one frame given as
// interleaved complex values: clamped to the block size, with the lowest bins
// cleared below the bass noise threshold (rollon, in percent of the frame's
// energy) and everything cleared when the loudest bin is below the silence
// gate.
std::vector<float> frameMagnitudes (const float* complexBins, int blockSize, float rollon);

// Log-frequency spectrum (logBinCount values) of the given magnitudes.
std::vector<float> logFrequencySpectrum (const std::vector<float>& magnitudes, const SparseKernel& kernel);
} // namespace Recogniser
