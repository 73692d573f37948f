#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

#include <vector>

namespace ChordAnalysis
{
// Finds the stretches of a signal that stay below -80 dBFS for at least a
// given number of samples. The recogniser's decoding keeps the last chord
// through a stretch where every chord scores the same, so digital silence
// next to music would otherwise be read as that chord.
class SilenceFinder
{
public:
    struct Stretch
    {
        juce::int64 start; // first silent sample
        juce::int64 end;   // one past the last
    };

    explicit SilenceFinder (juce::int64 shortestStretch) : shortest (shortestStretch) {}

    // Samples in order: `samples[j]` is sample `first + j` of the signal.
    void add (const float* samples, int count, juce::int64 first)
    {
        for (int j = 0; j < count; ++j)
            if (std::abs (samples[j]) >= quietest)
                heard (first + j);
    }

    // The stretches once the signal has ended after `total` samples.
    std::vector<Stretch> finish (juce::int64 total)
    {
        heard (total);
        return stretches;
    }

    static constexpr float quietest = 1.0e-4f; // -80 dBFS

private:
    void heard (juce::int64 sample)
    {
        if (sample - (lastHeard + 1) >= shortest)
            stretches.push_back ({ lastHeard + 1, sample });
        lastHeard = sample;
    }

    juce::int64 shortest;
    juce::int64 lastHeard = -1;
    std::vector<Stretch> stretches;
};
}
