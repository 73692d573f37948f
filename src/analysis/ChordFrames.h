#pragma once

#include "analysis/SongTaps.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace ChordAnalysis
{
// The song as the recogniser hears it: mono at the analysis rate, cut into
// frames of `blockSize` samples. Each frame is interpolated linearly from
// the file's first two channels (averaged) at its own fractional source
// position, so the frames do not depend on the order in which they are
// asked for. The stretch of the file that the next frame shares with this
// one stays in memory: walking forward reads every sample once.
class ChordFrames
{
public:
    // `tap`, when given, sees the file's samples as they arrive.
    ChordFrames (juce::AudioFormatReader& reader, double analysisRate, int blockSize,
                 const SongTaps::Source* tap = nullptr);

    // The frame whose first sample is sample `start` of the resampled song;
    // valid until the next call. Samples past the end of the file are
    // zeros, and so is the whole frame when the file cannot be read there.
    const float* at (juce::int64 start);

    // Source samples a frame needs: the block at the file's rate plus room
    // for the interpolation's right-hand neighbours.
    int readLength() const { return length; }

private:
    bool cover (juce::int64 first);
    bool readInto (int offset, juce::int64 sourceStart, int count);

    juce::AudioFormatReader& reader;
    const SongTaps::Source* const tap;
    const double ratio;
    const int blockSize;
    const int length;
    const int channels;

    // At the analysis rate a frame is a plain stretch of the channels' mean,
    // so the mean is taken once as samples arrive and the window holds it
    // alone; frames then point straight into the window.
    const bool meanOnArrival;
    juce::AudioBuffer<float> arrivals;

    // window holds source samples [windowStart, windowStart + windowCount).
    juce::AudioBuffer<float> window;
    juce::int64 windowStart = 0;
    int windowCount = 0;

    std::vector<float> frame;
};
}
