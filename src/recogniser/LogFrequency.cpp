/*
 * Builds the weights that map linearly spaced FFT bins onto a grid of three bins per semitone.
 * Each weight is the overlap of two raised-cosine pulses, one on the Hz axis for the FFT bin and
 * one on the log2 axis for the grid bin, summed over oversampled frequencies. The dense matrix is
 * computed first and then reduced to its positive entries, which is the form applied to each
 * frame.
 */
#include "recogniser/LogFrequency.h"

#include <cmath>

namespace Recogniser
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Oversampling of the FFT axis used to integrate the two responses.
constexpr int pointsPerFftBin = 80;
} // namespace

float cospuls (float x, float centre, float width)
{
    const double offset = (double) x - (double) centre;
    // The pulse has already fallen to 0 at half the width, so the cut leaves no step. With width
    // 2, an offset of 0.5 gives 0.5.
    if (std::abs (offset) > (double) width / 2.0)
        return 0.0f;
    return (float) (0.5 + 0.5 * std::cos (twoPi * offset / (double) width));
}

float pitchCospuls (float x, float centre, int binsPerOctave)
{
    // Distance from the centre in log bins; the pulse width of 2 below lets it reach one bin to
    // either side.
    const float w = -(float) binsPerOctave * (std::log2 (centre) - std::log2 (x));
    const float v = cospuls (w, 0.0f, 2.0f);
    // Must come before the division: the first oversampled point is 0 Hz, where the density term
    // would be zero.
    if (! (x > 0.0f))
        return 0.0f;
    // Times x this is the width of one log bin in Hz, for example about 8.47 Hz at 440 Hz with 36
    // bins per octave.
    const float density = (float) (0.6931471805599453 / binsPerOctave);
    return v / (x * density);
}

std::vector<float> logFreqCentres()
{
    // The thirds of a semitone are the single-precision values, as the
    // grid has always been laid out with them.
    const float thirds[3] = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f };
    // The loops fill 255 entries, 85 semitones of three bins, and the last entry is set by hand.
    // MIDI 69 lands on index 147 with exactly 440 Hz.
    std::vector<float> centres (logBinCount);
    for (int m = 20; m <= 104; ++m)
        for (int k = 0; k < 3; ++k)
        {
            const double pitch = (double) m + (double) thirds[k] - 69.0;
            centres[(size_t) (3 * (m - 20) + k)] = (float) (440.0 * std::pow (2.0, pitch * 0.083333333333));
        }
    centres[logBinCount - 1] = 3519.9707f;
    return centres;
}

// The caller provides room for logBinCount * (blockSize / 2) floats. Column 0 stays zero because
// the loop over FFT bins starts at 1.
bool logFreqMatrix (int sampleRate, int blockSize, float* out)
{
    const int nFft = blockSize / 2;
    const double binHz = (double) sampleRate / (double) blockSize;
    const float width = (float) (2.0 * binHz);

    std::vector<float> fftFreqs ((size_t) nFft);
    for (int i = 0; i < nFft; ++i)
        fftFreqs[(size_t) i] = (float) (i * binHz);

    auto oversampled = [binHz] (int j) { return (float) ((double) j * binHz / pointsPerFftBin); };

    // Response of one FFT bin (centred on bin 1) over two bins' worth of
    // oversampled points; the same shape serves every bin.
    const int span = 2 * pointsPerFftBin;
    std::vector<float> fftResponse ((size_t) span);
    if (nFft > 1)
        for (int j = 0; j < span; ++j)
            fftResponse[(size_t) j] = cospuls (oversampled (j), fftFreqs[1], width);

    const std::vector<float> centres = logFreqCentres();

    for (size_t e = 0; e < (size_t) logBinCount * (size_t) nFft; ++e)
        out[e] = 0.0f;

    for (int i = 1; i < nFft; ++i)
    {
        const double fi = fftFreqs[(size_t) i];
        for (int n = 0; n < logBinCount; ++n)
        {
            const double c = centres[(size_t) n];
            // Skip pairs whose responses cannot overlap.
            if (! (c * 1.0599527833972817 + width > fi && fi > c * 0.8900757332524964 - width))
                continue;
            float& cell = out[(size_t) n * (size_t) nFft + (size_t) i];
            // The points run from bin i - 1 to bin i + 1, so point j - first of the shared
            // response lines up with bin i.
            const int first = pointsPerFftBin * (i - 1);
            for (int j = first; j < first + span; ++j)
                cell += pitchCospuls (oversampled (j), centres[(size_t) n], 36) * fftResponse[(size_t) (j - first)];
        }
    }
    return true;
}

SparseKernel sparseKernel (int sampleRate, int blockSize)
{
    const int nFft = blockSize / 2;
    SparseKernel kernel;
    if (nFft <= 0)
        return kernel;

    // Only needed while building: at block size 16384 it takes 256 * 8192 floats.
    std::vector<float> dense ((size_t) logBinCount * (size_t) nFft);
    logFreqMatrix (sampleRate, blockSize, dense.data());

    for (int n = 0; n < logBinCount; ++n)
        for (int i = 0; i < nFft; ++i)
        {
            const float value = dense[(size_t) n * (size_t) nFft + (size_t) i];
            if (value > 0.0f)
            {
                kernel.weights.push_back (value);
                kernel.bins.push_back (i);
                kernel.notes.push_back (n);
            }
        }
    return kernel;
}
} // namespace Recogniser
