/*
 * Turns one FFT frame into the log-frequency spectrum that the tuning and note stages work on. The
 * raw bins first become cleaned magnitudes, and a sparse kernel then spreads those over the
 * log-frequency bins. Neither step keeps state, so frames can be handled in any order.
 */
#include "recogniser/FrameSpectrum.h"

#include <cmath>

namespace Recogniser
{
std::vector<float> frameMagnitudes (const float* complexBins, int blockSize, float rollon)
{
    const int nFft = blockSize / 2;
    std::vector<float> magnitudes ((size_t) (nFft > 0 ? nFft : 0));
    if (nFft <= 0)
        return magnitudes;

    // Kept free of branches so that it vectorises.
    const double limit = (double) blockSize;
    float* out = magnitudes.data();
    for (int i = 0; i < nFft; ++i)
    {
        const float re = complexBins[2 * i];
        const float im = complexBins[2 * i + 1];
        float m = std::sqrt (re * re + im * im);
        m = m == m ? m : 0.0f; // a NaN from corrupt input must not poison the song's tuning
        out[i] = (double) m > limit ? (float) limit : m;
    }
    // Measured before the bass bins are cleared, so the silence gate further down judges the frame
    // as it came in.
    float loudest = -10000.0f;
    for (float m : magnitudes)
        loudest = m > loudest ? m : loudest;

    if (rollon > 0.0f)
    {
        float energy = 0.0f;
        for (int i = 0; i < nFft; ++i)
            energy = (float) ((double) energy + (double) magnitudes[(size_t) i] * (double) magnitudes[(size_t) i]);

        if (nFft >= 3)
        {
            const float threshold = energy * rollon / 100.0f;
            float cumulative = 0.0f;
            // Clearing trails the running sum by two bins, and bins 0 and 1 count in the energy
            // but not in the sum. With magnitudes 1, 1, 1, 1, 10 and rollon 1 the threshold is
            // 1.04: bin 2 brings the sum to 1 and clears bin 0, bin 3 brings it to 2 and ends the
            // loop.
            for (int i = 2; i < nFft; ++i)
            {
                const double m = magnitudes[(size_t) i];
                cumulative = (float) ((double) cumulative + m * m);
                if (! (threshold > cumulative))
                    break;
                magnitudes[(size_t) (i - 2)] = 0.0f;
            }
        }
    }

    // The gate scales with the block size: 2.0 at 16384, 0.5 at 4096.
    if ((double) loudest < 2.0 * blockSize / 16384.0)
        for (auto& m : magnitudes)
            m = 0.0f;

    return magnitudes;
}

std::vector<float> logFrequencySpectrum (const std::vector<float>& magnitudes, const SparseKernel& kernel)
{
    std::vector<float> spectrum ((size_t) logBinCount, 0.0f);
    const size_t entries = kernel.weights.size();
    for (size_t e = 0; e < entries; ++e)
    {
        const size_t bin = (size_t) kernel.bins[e];
        // Kernel entries beyond the end of a shorter magnitude vector are skipped.
        if (bin < magnitudes.size())
            spectrum[(size_t) kernel.notes[e]] += magnitudes[bin] * kernel.weights[e];
    }
    return spectrum;
}
} // namespace Recogniser
