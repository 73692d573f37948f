#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <vector>

// The waveform overview drawn behind the chords: 1200 values in 0..1, each the
// loudest sample of its 1/1200 of the song (measured over blocks of 8192
// samples, so a block's peak shows in every bin the block touches).
namespace WaveformPeaks
{
    constexpr int bins = 1200;

    // Builds the overview from the file's samples as some reading of it
    // delivers them (in order, as the chord run's tap passes them on), so
    // that the song is not read a second time for its picture.
    class Accumulator
    {
    public:
        void add (const float* const* channels, int channelCount, juce::int64 start, int count, juce::int64 length);
        // Empty when no sample ever arrived.
        std::vector<float> finish();

    private:
        void flush();

        static constexpr int blockSize = 8192;
        juce::int64 length = 0;
        juce::int64 block = -1;
        float peak = 0.0f;
        std::vector<float> peaks;
    };

    // Empty when the file cannot be opened. Throws std::runtime_error
    // ("Cancelled") when `cancel` is seen between blocks.
    std::vector<float> compute (const juce::File& file, const std::atomic<bool>& cancel);
}
