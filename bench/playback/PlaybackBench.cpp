// Times ChordProcessor::processBlock as the device calls it: 512 frames at
// 48 kHz, stereo. Each configuration over 10 000 blocks:
//   - the preview alone,
//   - the preview shifted to follow a transposition,
//   - the shifted preview with eight audition voices sounding throughout,
//   - the same inside a 2-second practice loop,
//   - the shifted preview at 50 % speed, alone and with the voices, the
//     metronome and the loop, and at 25 % and 150 %.
// The song (44.1 kHz, so the transport resamples) is read on the calling
// thread rather than by the read-ahead thread, so each block also pays for
// reading its samples from the file: a pessimistic figure, as a tight loop
// would otherwise outrun the read-ahead and time blocks of silence.
// The budget is 10 % of a block's real time (1.07 ms) at the 99th percentile.

#include "ProcessorTestAccess.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocks = 10000;
constexpr double budgetMs = 0.1 * 1000.0 * blockSize / rate;

struct Setup
{
    const char* name;
    bool shift;
    bool audition;
    bool loop;
    double speed = 1.0;
    bool clicks = false;
};

struct Figures
{
    double mean, p99, worst;
};

Figures run (const juce::File& song, const Setup& setup)
{
    ChordProcessor p;
    p.prepareToPlay (rate, blockSize);
    if (! p.loadAudio (song))
    {
        std::cerr << "cannot load " << song.getFullPathName() << "\n";
        std::exit (1);
    }
    ChordProcessorTestAccess::readWithoutReadAhead (p);
    p.setParameterValue ("transpose", setup.shift ? 3.0f : 0.0f);
    p.setParameterValue ("previewPitch", setup.shift ? 1.0f : 0.0f);
    if (setup.loop)
        p.setPractice (10.0, 12.0, true);
    p.setSpeed (setup.speed);
    if (setup.clicks)
    {
        p.setParameterValue ("metronome", 1.0f);
        p.service();
    }
    p.preview (true);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> times;
    times.reserve (blocks);
    for (int b = 0; b < blocks; ++b)
    {
        // A fresh eight-note audition before the last one ends (0.8 s).
        if (setup.audition && b % 70 == 0)
            ChordProcessorTestAccess::auditionNotes (p, { 36, 43, 48, 52, 55, 60, 64, 67 });
        buffer.clear();
        const auto start = std::chrono::steady_clock::now();
        p.processBlock (buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }

    // Stop with the callback running, as the device would.
    std::atomic<bool> stopped { false };
    std::thread stopper ([&] { p.preview (false); stopped = true; });
    while (! stopped)
        p.processBlock (buffer, midi);
    stopper.join();
    p.releaseResources();

    double sum = 0.0;
    for (double t : times)
        sum += t;
    std::sort (times.begin(), times.end());
    return { sum / blocks, times[(size_t) (0.99 * (blocks - 1))], times.back() };
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = argc > 1 ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]))
                                 : juce::File::createTempFile ("vorla-playback-bench");
    folder.createDirectory();

    // 2 minutes of a chord-like tone: longer than the 10 000 blocks (107 s).
    const double songRate = 44100.0;
    const auto song = TestAudio::writeExact (folder.getChildFile ("song.wav"), songRate, (juce::int64) (120 * songRate), 2,
                                             [songRate] (int ch, juce::int64 frame) {
                                                 const double t = (double) frame / songRate;
                                                 const double x = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                                                  + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 277.2 * t)
                                                                  + 0.1 * TestAudio::noise (ch, frame);
                                                 return (float) (0.3 * x);
                                             });

    const Setup setups[] = {
        { "preview", false, false, false },
        { "preview + pitch shift", true, false, false },
        { "preview + pitch shift + 8 voices", true, true, false },
        { "  ... in a practice loop", true, true, true },
        { "50 % speed + pitch shift", true, false, false, 0.5 },
        { "  ... + 8 voices + metronome in a loop", true, true, true, 0.5, true },
        { "25 % speed + pitch shift", true, false, false, 0.25 },
        { "150 % speed + pitch shift", true, false, false, 1.5 },
    };

    std::cout << "processBlock, " << blockSize << " frames at " << rate << " Hz, " << blocks << " blocks each (ms)\n";
    std::cout << std::left << std::setw (36) << "configuration" << std::right << std::setw (9) << "mean" << std::setw (9)
              << "p99" << std::setw (9) << "worst" << "\n";
    bool within = true;
    for (const auto& setup : setups)
    {
        const auto f = run (song, setup);
        std::cout << std::left << std::setw (36) << setup.name << std::right << std::fixed << std::setprecision (4)
                  << std::setw (9) << f.mean << std::setw (9) << f.p99 << std::setw (9) << f.worst << "\n";
        if (setup.shift && (setup.audition || setup.speed == 0.5))
            within = within && f.p99 < budgetMs;
    }
    std::cout << "budget at the 99th percentile: " << std::setprecision (3) << budgetMs << " ms: "
              << (within ? "met" : "NOT met") << "\n";

    if (argc <= 1)
        folder.deleteRecursively();
    return within ? 0 : 1;
}
