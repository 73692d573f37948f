#pragma once

#include <vector>

namespace Recogniser
{
// The log-frequency grid: three bins per semitone from MIDI 20 upwards.
constexpr int logBinCount = 256;

// Raised-cosine pulse of the given width around centre; 0 outside it.
float cospuls (float x, float centre, float width);

// Raised-cosine pulse on a log2 axis (binsPerOctave bins per octave),
// divided by the log-bin density at x so that a wide FFT bin and a narrow
// one integrate alike.
float pitchCospuls (float x, float centre, int binsPerOctave);

// Centre frequency in Hz of every log-frequency bin.
std::vector<float> logFreqCentres();

// Fills out (logBinCount rows of blockSize/2 floats, row-major by log bin)
// with the weight of each FFT bin in each log-frequency bin.
bool logFreqMatrix (int sampleRate, int blockSize, float* out);

// The non-zero entries of logFreqMatrix, in row-major order.
struct SparseKernel
{
    std::vector<float> weights;
    std::vector<int> bins;   // FFT bin
    std::vector<int> notes;  // log-frequency bin
};

SparseKernel sparseKernel (int sampleRate, int blockSize);
} // namespace Recogniser
