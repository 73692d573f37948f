#include "analysis/ChordFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ChordAnalysis
{
ChordFrames::ChordFrames (juce::AudioFormatReader& source, double analysisRate, int size)
    : reader (source),
      ratio (source.sampleRate / analysisRate),
      blockSize (size),
      length ((int) std::ceil ((size + 2) * ratio) + 4),
      channels ((int) std::min (source.numChannels, 2u)),
      // Room for two frames' worth, so that sliding the kept part to the
      // front happens only every few frames.
      window (channels, 2 * length),
      frame ((size_t) size)
{
    jassert (channels > 0);
}

const float* ChordFrames::at (juce::int64 start)
{
    const auto position = (double) start * ratio;
    const auto first = (juce::int64) std::floor (position);

    if (! cover (first))
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        return frame.data();
    }

    const auto offset = (int) (first - windowStart);
    const auto* left = window.getReadPointer (0, offset);
    const auto* right = channels > 1 ? window.getReadPointer (1, offset) : nullptr;
    auto* out = frame.data();

    if (ratio == 1.0)
    {
        // At the analysis rate every sample sits on a source sample with no
        // weight on its neighbour, so the interpolation below reduces to the
        // channels' mean. Same values, without the per-sample position.
        if (right != nullptr)
            for (int j = 0; j < blockSize; ++j)
                out[j] = (float) (((double) left[j] + (double) right[j]) / 2.0);
        else
            std::copy (left, left + blockSize, out);
        return out;
    }

    const auto fraction = position - (double) first;
    for (int j = 0; j < blockSize; ++j)
    {
        const auto x = fraction + (double) j * ratio;
        const auto i = (int) x;
        const auto f = x - (double) i;
        auto sum = (double) left[i] * (1.0 - f) + (double) left[i + 1] * f;
        if (right != nullptr)
            sum += (double) right[i] * (1.0 - f) + (double) right[i + 1] * f;
        out[j] = (float) (sum / channels);
    }
    return out;
}

bool ChordFrames::cover (juce::int64 first)
{
    const auto windowEnd = windowStart + windowCount;

    if (first < windowStart || first > windowEnd)
    {
        windowStart = first; // nothing in memory is of use to this frame
        windowCount = 0;
    }
    else if (first + length > windowStart + window.getNumSamples())
    {
        const auto drop = (int) (first - windowStart);
        const auto keep = windowCount - drop;
        for (int c = 0; c < channels; ++c)
            std::memmove (window.getWritePointer (c), window.getReadPointer (c, drop), sizeof (float) * (size_t) keep);
        windowStart = first;
        windowCount = keep;
    }

    const auto missing = (int) (first + length - (windowStart + windowCount));
    if (missing <= 0)
        return true;

    if (readInto (windowCount, windowStart + windowCount, missing))
    {
        windowCount += missing;
        return true;
    }

    // A reader may leave half-written data behind; keep nothing, so that the
    // next frame reads its whole stretch afresh.
    windowCount = 0;
    return false;
}

bool ChordFrames::readInto (int offset, juce::int64 sourceStart, int count)
{
    float* destinations[2] = { window.getWritePointer (0, offset),
                               channels > 1 ? window.getWritePointer (1, offset) : nullptr };
    return reader.read (destinations, channels, sourceStart, count);
}
}
