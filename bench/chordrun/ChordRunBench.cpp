// Times the chord analysis run on a generated 4-minute stereo song at 44.1
// and 48 kHz, and the parts of it that come before the recogniser's final
// stage: reading the frames, and reading them through the input-domain
// adapter into the recogniser. CPU time includes any helper threads; run it
// under `taskset -c 0` for the one-core figure.

#include "analysis/AudioFormats.h"
#include "analysis/ChordAnalysis.h"
#include "analysis/ChordFrames.h"
#include "recogniser/ChordRecogniser.h"

#include <vamp-hostsdk/PluginInputDomainAdapter.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>

namespace
{
constexpr double songSeconds = 240.0;

// C, Am, F, G over their bass, two seconds each, with a little noise.
void writeSong (const juce::File& file, double rate)
{
    // MIDI note numbers, with the bass in column 0; the loop below gives that column more weight.
    // Note 69 is A at 440 Hz, so 57 comes out at 220 Hz.
    static const int chords[4][4] = { { 36, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 } };
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    juce::AudioBuffer<float> block (2, 8192);
    const auto length = (juce::int64) (songSeconds * rate);
    // The fixed seed gives the same noise on every run, so timings compare like with like.
    juce::Random random (1);
    for (juce::int64 start = 0; start < length; start += block.getNumSamples())
    {
        // The last block is short: at 44.1 kHz the song has 10,584,000 frames, which leaves 8,128
        // after 1,291 full blocks.
        const auto count = (int) std::min<juce::int64> (block.getNumSamples(), length - start);
        for (int i = 0; i < count; ++i)
        {
            const auto t = (double) (start + i) / rate;
            // Two-second slots that wrap after eight seconds: t = 9 gives slot 4, which is row 0
            // again.
            const auto& chord = chords[(int) (t / 2.0) % 4];
            double x = 0.0;
            // Four harmonics, each 0.6 of the one before, sum to 2.176. Times the voice weights
            // (0.1 + 3 * 0.07 = 0.31) the peak stays below 0.68, so the 16-bit file cannot clip
            // even with the noise added.
            for (int v = 0; v < 4; ++v)
                for (int h = 1; h <= 4; ++h)
                    x += (v == 0 ? 0.1 : 0.07) * std::pow (0.6, h - 1)
                         * std::sin (juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (chord[v] - 69) / 12.0) * h * t);
            block.setSample (0, i, (float) x + 0.01f * (random.nextFloat() - 0.5f));
            block.setSample (1, i, (float) (0.8 * x) + 0.01f * (random.nextFloat() - 0.5f));
        }
        writer->writeFromAudioSampleBuffer (block, 0, count);
    }
}

double cpuSeconds()
{
    // RUSAGE_SELF adds up all threads of the process, so CPU seconds can exceed wall seconds when
    // work runs in parallel.
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void measure (const char* what, const std::function<void()>& work)
{
    const auto cpu = cpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    work();
    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall).count();
    const auto cpuUsed = cpuSeconds() - cpu;
    std::cout << "  " << what << ": " << wallSeconds << " s wall (" << songSeconds / wallSeconds << "x real time), "
              << cpuUsed << " s CPU (" << songSeconds / cpuUsed << "x)\n";
}

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
{
    return AudioFormats::open (file);
}

// Steps through the song in hops of 2,048 samples with frames of 16,384, both counted at 44.1 kHz
// whatever the file's rate. The adapter is initialised with the same two sizes, so change them
// together.
void walkFrames (const juce::File& file, bool intoRecogniser)
{
    auto reader = open (file);
    std::unique_ptr<Vamp::HostExt::PluginInputDomainAdapter> engine;
    if (intoRecogniser)
    {
        // The adapter owns the recogniser and deletes it.
        engine = std::make_unique<Vamp::HostExt::PluginInputDomainAdapter> (new ChordRecogniser (44100.0f));
        // Makes up for the half-block offset of frequency-domain input by moving the samples, so
        // the timestamps passed to process stay as given.
        engine->setProcessTimestampMethod (Vamp::HostExt::PluginInputDomainAdapter::ShiftData);
        engine->initialise (1, 2048, 16384);
    }

    ChordAnalysis::ChordFrames frames (*reader, 44100.0, 16384);
    // File length converted to 44.1 kHz samples: 11,520,000 frames at 48 kHz become 10,584,000,
    // hence 5,168 hops for either file.
    const auto total = (juce::int64) std::ceil ((double) reader->lengthInSamples / reader->sampleRate * 44100.0);
    // Volatile, so the compiler cannot drop the reads of the frames as unused.
    volatile float sink = 0.0f;
    for (juce::int64 t = 0; t < total; t += 2048)
    {
        const float* frame = frames.at (t);
        if (intoRecogniser)
            engine->process (&frame, Vamp::RealTime::frame2RealTime ((long) t, 44100));
        else
            sink = sink + frame[0];
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = argc > 1 ? juce::File (juce::CharPointer_UTF8 (argv[1]))
                                 : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vorla-chordrun-bench");
    folder.createDirectory();

    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto file = folder.getChildFile ("song-" + juce::String ((int) rate) + ".wav");
        // An existing file is reused as it stands; after changing writeSong or songSeconds, delete
        // the old songs first.
        if (! file.existsAsFile())
            writeSong (file, rate);

        std::cout << "4-minute stereo WAV at " << rate << " Hz\n";
        measure ("frames read", [&] { walkFrames (file, false); });
        // Repeats the frame reading timed above, so the difference between the two is the cost of
        // adapter, recogniser and set-up.
        measure ("frames through the adapter (with set-up)", [&] { walkFrames (file, true); });
        ChordDocument document;
        measure ("whole chord run", [&] {
            std::atomic<float> progress { 0.0f };
            std::atomic<bool> cancel { false };
            document = ChordAnalysis::run (file, 120.0, progress, cancel);
        });
        std::cout << "  " << document.chords.size() << " spans\n";
    }
    return 0;
}
