#include "analysis/ChordFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ChordAnalysis
{
ChordFrames::ChordFrames (juce::AudioFormatReader& source, double analysisRate, int size,
                          const SongTaps::Source* sourceTap)
    : reader (source),
      tap (sourceTap != nullptr && *sourceTap ? sourceTap : nullptr),
      ratio (source.sampleRate / analysisRate),
      blockSize (size),
      length ((int) std::ceil ((size + 2) * ratio) + 4),
      channels ((int) std::min (source.numChannels, 2u)),
      meanOnArrival (ratio == 1.0),
      arrivals (meanOnArrival ? channels : 0, meanOnArrival ? length : 0),
      // Room for two frames' worth, so that sliding the kept part to the
      // front happens only every few frames.
      window (meanOnArrival ? 1 : channels, 2 * length),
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
    if (meanOnArrival)
        return window.getReadPointer (0, offset);

    // Linear interpolation at x = fraction + j * ratio source samples into
    // the window, the channels averaged.
    const auto fraction = position - (double) first;
    const auto* left = window.getReadPointer (0, offset);
    auto* out = frame.data();
    const auto sampleAt = [&] (const float* channel, int j) {
        const auto x = fraction + (double) j * ratio;
        const auto i = (int) x;
        const auto f = x - (double) i;
        return (double) channel[i] * (1.0 - f) + (double) channel[i + 1] * f;
    };

    if (channels > 1)
    {
        const auto* right = window.getReadPointer (1, offset);
        for (int j = 0; j < blockSize; ++j)
            out[j] = (float) ((sampleAt (left, j) + sampleAt (right, j)) / 2.0);
    }
    else
    {
        for (int j = 0; j < blockSize; ++j)
            out[j] = (float) sampleAt (left, j);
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
        for (int c = 0; c < window.getNumChannels(); ++c)
            std::memmove (window.getWritePointer (c), window.getReadPointer (c, drop), sizeof (float) * (size_t) keep);
        windowStart = first;
        windowCount = keep;
    }

    const auto missing = (int) (first + length - (windowStart + windowCount));
    if (missing <= 0)
        return true;

    // Whatever a failed read left behind lies past the samples kept, and the
    // next frame asks for that stretch again.
    if (! readInto (windowCount, windowStart + windowCount, missing))
        return false;

    windowCount += missing;
    return true;
}

bool ChordFrames::readInto (int offset, juce::int64 sourceStart, int count)
{
    auto& target = meanOnArrival ? arrivals : window;
    const auto at = meanOnArrival ? 0 : offset;
    float* destinations[2] = { target.getWritePointer (0, at), channels > 1 ? target.getWritePointer (1, at) : nullptr };
    if (! reader.read (destinations, channels, sourceStart, count))
        return false;
    if (tap != nullptr)
        (*tap) (destinations, channels, sourceStart, count, reader.lengthInSamples);

    if (meanOnArrival)
    {
        // What the interpolation gives with every weight on the sample
        // itself (x = j, f = 0): the channels' mean.
        auto* out = window.getWritePointer (0, offset);
        if (channels > 1)
            for (int k = 0; k < count; ++k)
                out[k] = (float) (((double) destinations[0][k] + (double) destinations[1][k]) * 0.5);
        else
            std::copy (destinations[0], destinations[0] + count, out);
    }
    return true;
}
}
