#pragma once

#include "analysis/SilenceFinder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace ChordAnalysis
{
// Finds the stretches of a song that are far quieter than the song itself:
// tape hiss, mains hum or room tone in a gap between takes. The recogniser
// reads the faint partials of such noise as a chord (hiss comes out as C
// major), so they are no chord, whatever their absolute level.
//
// The song's level is the median of its short-term levels, leaving out
// digital silence so that long silent stretches do not lower it. A stretch
// counts when every block in it lies `margin` decibels or more under that
// median for at least the given number of samples. A soft ending or a fade
// stays well above it until it has all but died away: a piano played 30 dB
// under the song decays for seconds before it gets there.
class FaintFinder
{
public:
    using Stretch = SilenceFinder::Stretch;

    FaintFinder (juce::int64 shortestStretch, int blockLength, double marginDecibels)
        : shortest (shortestStretch), block (blockLength), margin (marginDecibels) {}

    // The signal's samples in order, each once, from its first.
    void add (const float* samples, int count)
    {
        for (int j = 0; j < count; ++j)
        {
            sum += (double) samples[j] * (double) samples[j];
            if (++inBlock == block)
                closeBlock();
        }
    }

    // The stretches once the signal has ended after `total` samples.
    std::vector<Stretch> finish (juce::int64 total)
    {
        if (inBlock > 0)
            closeBlock();

        std::vector<Stretch> stretches;
        const auto reference = songLevel();
        if (! reference.has_value())
            return stretches;

        const auto ceiling = *reference * std::pow (10.0, -margin / 10.0);
        juce::int64 start = -1;
        const auto close = [&] (juce::int64 end) {
            if (start >= 0 && end - start >= shortest)
                stretches.push_back ({ start, end });
            start = -1;
        };
        for (size_t k = 0; k < levels.size(); ++k)
        {
            const auto blockStart = (juce::int64) k * block;
            if (levels[k] < ceiling)
            {
                if (start < 0)
                    start = blockStart;
            }
            else
            {
                close (blockStart);
            }
        }
        close (std::min (total, (juce::int64) levels.size() * block));
        return stretches;
    }

    // A block whose mean square is below this is digital silence (-80 dBFS).
    static constexpr double silentBlock = (double) SilenceFinder::quietest * (double) SilenceFinder::quietest;

private:
    void closeBlock()
    {
        levels.push_back (sum / (double) inBlock);
        sum = 0.0;
        inBlock = 0;
    }

    std::optional<double> songLevel() const
    {
        std::vector<double> heard;
        heard.reserve (levels.size());
        for (const auto level : levels)
            if (level >= silentBlock)
                heard.push_back (level);
        if (heard.empty())
            return {};
        const auto middle = heard.begin() + (std::ptrdiff_t) (heard.size() / 2);
        std::nth_element (heard.begin(), middle, heard.end());
        return *middle;
    }

    juce::int64 shortest;
    int block;
    double margin;

    std::vector<double> levels; // mean square of each block
    double sum = 0.0;
    int inBlock = 0;
};
}
