#pragma once

#include "engine/ChordProcessor.h"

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
}
