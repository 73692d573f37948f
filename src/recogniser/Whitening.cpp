/*
 * Flattens a spectrum so that peaks stand out against their surroundings rather than by absolute
 * level. whiten smooths the spectrum into a local mean, smooths the squared distances from it into
 * a local deviation, and rescales each bin with both. The window's unit sum is what makes the
 * convolution an average.
 */
#include "recogniser/Whitening.h"

#include <cmath>

namespace Recogniser
{
std::vector<float> smoothingWindow()
{
    constexpr int length = 19;
    std::vector<float> window (length);
    float sum = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        window[(size_t) i] = (float) (0.54 - 0.46 * std::cos (6.283185307179586 * i / (length - 1)));
        sum = (float) ((double) sum + (double) window[(size_t) i]);
    }
    for (float& w : window)
        w /= sum;
    return window;
}

// Edge bins lack full kernel support and copy the nearest complete output: with 256 values and 19
// weights, bins 9 to 246 are computed and the rest repeat bin 9 or 246. An empty kernel, or one
// longer than the signal, gives zeros.
std::vector<float> SpecialConvolution (const std::vector<float>& signal, const std::vector<float>& kernel)
{
    const int length = (int) kernel.size();
    const int half = length / 2;
    const int count = (int) signal.size();
    std::vector<float> result ((size_t) count, 0.0f);
    if (length < 1 || length > count)
        return result;

    // Each output is its own running sum over the kernel in order of j; the
    // outputs advance side by side, which vectorises.
    float* out = result.data() + (length - 1 - half);
    const int outputs = count - (length - 1);
    for (int j = 0; j < length; ++j)
    {
        const float weight = kernel[(size_t) j];
        const float* in = signal.data() + (length - 1 - j);
        for (int k = 0; k < outputs; ++k)
            out[k] += in[k] * weight;
    }

    if (length >= 2)
    {
        for (int n = 0; n < half; ++n)
            result[(size_t) n] = result[(size_t) half];
        for (int n = count - half; n < count; ++n)
            result[(size_t) n] = result[(size_t) (count - half - 1)];
    }
    return result;
}

int whiten (std::vector<float>& spectrum, const std::vector<float>& window, float exponent)
{
    // Taken before any bin is overwritten, as the spectrum is changed in place.
    const std::vector<float> mean = SpecialConvolution (spectrum, window);

    std::vector<float> deviation (spectrum.size());
    for (size_t i = 0; i < spectrum.size(); ++i)
    {
        const float d = spectrum[i] - mean[i];
        deviation[i] = d * d;
    }
    deviation = SpecialConvolution (deviation, window);
    for (float& d : deviation)
        d = std::sqrt (d);

    int negatives = 0;
    for (size_t i = 0; i < spectrum.size(); ++i)
    {
        // With value 5, mean 2, deviation 1.5 and exponent 1 the result is 2; exponent 0 would
        // only subtract the mean. A bin with zero deviation keeps its value.
        if (deviation[i] > 0.0f)
            spectrum[i] = spectrum[i] > mean[i] ? (spectrum[i] - mean[i]) / std::pow (deviation[i], exponent) : 0.0f;
        if (spectrum[i] < 0.0f)
            ++negatives;
    }
    return negatives;
}
} // namespace Recogniser
