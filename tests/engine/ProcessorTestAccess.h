#pragma once

#include "engine/ChordProcessor.h"

#include <cmath>
#include <complex>

// The tests' window into the engine's private state, for setting up a state
// (a finished job, a running analysis) without waiting for a real one.
struct ChordProcessorTestAccess
{
    static double sampleRate (const ChordProcessor& p) { return p.sampleRate; }
    static std::vector<float> peaks (const ChordProcessor& p) { return p.peaks; }
    static size_t undoDepth (const ChordProcessor& p) { return p.undoStack.size(); }

    static void finishJob (ChordProcessor& p, const ChordDocument& result, const juce::String& error, bool tempoOnly)
    {
        p.analysing = true;
        p.tempoOnly = tempoOnly;
        p.cancelRequested = false;
        p.analysisGeneration = p.sessionGeneration.load();
        p.jobResult = result;
        p.jobError = error;
        p.jobFinished = true;
    }

    static void bumpSessionGeneration (ChordProcessor& p) { ++p.sessionGeneration; }

    // Reads the source on the calling thread instead of through the
    // read-ahead thread, so that a test rendering faster than real time gets
    // every sample rather than the silence of a read-ahead not yet filled.
    static void readWithoutReadAhead (ChordProcessor& p)
    {
        const double rate = p.readerSource->getAudioFormatReader()->sampleRate;
        p.transport.setSource (p.readerSource.get(), 0, nullptr, rate, 2);
    }

    // An audition request of up to eight notes as audition() makes it; no
    // chord label sounds more than five.
    static void auditionNotes (ChordProcessor& p, const std::vector<int>& notes)
    {
        for (size_t v = 0; v < p.pendingNotes.size(); ++v)
            p.pendingNotes[v] = v < notes.size() ? notes[v] : -1;
        ++p.auditionGeneration;
    }

    static bool transportPlaying (const ChordProcessor& p) { return p.transport.isPlaying(); }
    static bool pitchTail (const ChordProcessor& p) { return p.pitchTail.load(); }
    static bool stretching (const ChordProcessor& p) { return p.stretching; }
};

namespace TestAudio
{
    // A WAV file of `seconds` at `rate` (mono), filled by `sample(t)`.
    inline juce::File write (const juce::File& file, double rate, juce::int64 frames, int channels,
                             const std::function<float (double)>& sample)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        juce::AudioBuffer<float> block (channels, 4096);
        for (juce::int64 done = 0; done < frames;)
        {
            const int n = (int) std::min<juce::int64> (4096, frames - done);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, sample ((double) (done + i) / rate));
            writer->writeFromAudioSampleBuffer (block, 0, n);
            done += n;
        }
        return file;
    }

    // A 32-bit float WAV file, so that the samples read back are exactly
    // `sample(channel, frame)`. The whole file is made in memory first.
    inline juce::File writeExact (const juce::File& file, double rate, juce::int64 frames, int channels,
                                  const std::function<float (int, juce::int64)>& sample)
    {
        juce::AudioBuffer<float> all (channels, (int) frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < all.getNumSamples(); ++i)
                all.setSample (ch, i, sample (ch, i));

        file.deleteFile();
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return {};
        const auto writer = juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0);
        if (writer == nullptr)
            return {};
        stream.release(); // now the writer's
        std::unique_ptr<juce::AudioFormatWriter> owner (writer);
        return owner->writeFromAudioSampleBuffer (all, 0, all.getNumSamples()) ? file : juce::File();
    }

    // Noise that never repeats a run of samples: any slip or repeat in
    // playback shows as a mismatch.
    inline float noise (int channel, juce::int64 frame)
    {
        auto x = (juce::uint64) frame * 0x9E3779B97F4A7C15ull + (juce::uint64) channel * 0xBF58476D1CE4E5B9ull;
        x ^= x >> 31;
        x *= 0x94D049BB133111EBull;
        x ^= x >> 29;
        return (float) ((double) (x >> 40) / (double) (1ull << 24) - 0.5);
    }

    // Amplitude of the sine at `hz` in x (Hann window, one DFT bin at that
    // exact frequency).
    inline double toneAmplitude (const float* x, int n, double rate, double hz)
    {
        std::complex<double> sum, turn = 1.0;
        const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        double weights = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
            sum += w * (double) x[i] * turn;
            weights += w;
            turn *= step;
        }
        return 2.0 * std::abs (sum) / weights;
    }

    // Frequency of the strongest sine between lo and hi Hz: a 1 Hz scan, then
    // a 0.05 Hz scan around its best.
    inline double peakFrequency (const float* x, int n, double rate, double lo, double hi)
    {
        const auto best = [&] (double from, double to, double step)
        {
            double at = from, most = -1.0;
            for (double hz = from; hz <= to; hz += step)
                if (const double a = toneAmplitude (x, n, rate, hz); a > most)
                {
                    most = a;
                    at = hz;
                }
            return at;
        };
        const double coarse = best (lo, hi, 1.0);
        return best (coarse - 1.0, coarse + 1.0, 0.05);
    }
}
