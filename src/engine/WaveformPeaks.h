#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <vector>

// The waveform overview drawn behind the chords: 1200 values in 0..1, each the
// loudest sample of its 1/1200 of the song.
namespace WaveformPeaks
{
    constexpr int bins = 1200;

    // Empty when the file cannot be opened. Throws std::runtime_error
    // ("Cancelled") when `cancel` is seen between blocks.
    std::vector<float> compute (const juce::File& file, const std::atomic<bool>& cancel);
}
