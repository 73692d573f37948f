#pragma once

#include <vector>

namespace Recogniser
{
// Hamming window of 19 points (half an octave of log bins) summing to 1.
std::vector<float> smoothingWindow();

// Convolution with an odd-length kernel, aligned with the signal; the ends,
// where the kernel does not fit, repeat the nearest full value.
std::vector<float> SpecialConvolution (const std::vector<float>& signal, const std::vector<float>& kernel);

// Subtracts the running mean and divides by the running standard deviation
// raised to `exponent`; bins at or below the mean become 0. Returns the
// number of bins left negative, which a non-negative spectrum never has.
int whiten (std::vector<float>& spectrum, const std::vector<float>& window, float exponent);
} // namespace Recogniser
