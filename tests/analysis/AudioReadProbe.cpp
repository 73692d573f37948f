// Opens a song the way the application does, reads all of it in the
// windows the analyses use, and prints how much the process's peak memory
// grew meanwhile. Run as its own process so that nothing else the tests did
// counts: `audio_read_probe FILE` prints the promised and present lengths,
// the time opening took, and "peakGrowthKiB K".
#include "analysis/AudioFormats.h"

#include <sys/resource.h>

#include <cmath>
#include <iostream>

namespace
{
long peakKiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: audio_read_probe FILE\n";
        return 2;
    }

    const auto before = peakKiB();
    const auto opening = juce::Time::getMillisecondCounterHiRes();
    auto reader = AudioFormats::open (juce::File (juce::String::fromUTF8 (argv[1])));
    const auto openMs = juce::Time::getMillisecondCounterHiRes() - opening;
    if (reader == nullptr)
    {
        std::cout << "unreadable\n";
        return 1;
    }

    constexpr int window = 1 << 16;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, window);
    juce::int64 nonFinite = 0;
    for (juce::int64 start = 0; start < reader->lengthInSamples; start += window)
    {
        reader->read (&buffer, 0, window, start, true, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < window; ++i)
                nonFinite += std::isfinite (buffer.getSample (c, i)) ? 0 : 1;
    }

    std::cout << "samples " << reader->lengthInSamples << " present " << AudioFormats::presentLength (*reader)
              << " openMs " << openMs << " nonFinite " << nonFinite
              << " peakGrowthKiB " << (peakKiB() - before) << "\n";
    return nonFinite == 0 ? 0 : 1;
}
