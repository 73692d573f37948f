// Opens and reads a one-second AIFF carrying 65,535 markers and 65,535
// comments (the most each chunk can hold), five times each way: through the
// app's opener, and through JUCE's AIFF reader alone, which parses every
// entry into its metadata. Prints the median time of each.

#include "CommentedAiff.h"

#include "analysis/AudioFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
double medianSeconds (const std::function<void()>& task)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        task();
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

void readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> all ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&all, 0, all.getNumSamples(), 0, true, true);
}
} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("aiff-comments-bench", "");
    folder.createDirectory();
    const auto file = folder.getChildFile ("comments.aiff");
    const auto bytes = fixtures::commentedAiff (65535, 65535);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    std::cout << "1 s AIFF with 65535 markers and 65535 comments, " << bytes.getSize() / 1024 << " KiB\n";

    bool ok = true;
    const auto ours = medianSeconds ([&] {
        auto reader = AudioFormats::open (file);
        ok = ok && reader != nullptr && reader->lengthInSamples == 44100;
        if (reader != nullptr)
            readAll (*reader);
    });
    std::cout << "app's opener:      " << ours * 1000.0 << " ms to open and read\n";

    const auto juceAlone = medianSeconds ([&] {
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatReader> reader (aiff.createReaderFor (file.createInputStream().release(), true));
        ok = ok && reader != nullptr;
        if (reader != nullptr)
            readAll (*reader);
    });
    std::cout << "JUCE's AIFF reader: " << juceAlone * 1000.0 << " ms to open and read\n";

    folder.deleteRecursively();
    if (! ok)
        std::cout << "FAILED: the file did not open\n";
    return ok ? 0 : 1;
}
