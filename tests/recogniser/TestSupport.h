#pragma once

#include "recogniser/ChordRecogniser.h"

#include <vamp-hostsdk/PluginInputDomainAdapter.h>

#include <cmath>
#include <memory>
#include <vector>

namespace RecogniserTest
{
constexpr float sampleRate = 44100.0f;

// Opens the engine's stored state to the tests.
struct Probe : ChordRecogniser
{
    using ChordRecogniser::ChordRecogniser;
    using ChordRecogniser::chordLabels;
    using ChordRecogniser::chordNoteLists;
    using ChordRecogniser::chordProfiles;
    using NNLSBase::blockSize;
    using NNLSBase::frameTunings;
    using NNLSBase::framesSeen;
    using NNLSBase::kernel;
    using NNLSBase::noteTemplates;
    using NNLSBase::spectrumFrames;
    using NNLSBase::stepSize;
    using NNLSBase::tuning;
};

// Drives a Probe as the analysis run does: through the input-domain adapter
// (Hann window, data shifted so that timestamps are window centres) with the
// preferred block and step sizes, one frame per step from sample 0 on.
struct AdapterRun
{
    Probe* engine; // owned by the adapter
    std::unique_ptr<Vamp::HostExt::PluginInputDomainAdapter> adapter;

    AdapterRun() : engine (new Probe (sampleRate)),
                   adapter (std::make_unique<Vamp::HostExt::PluginInputDomainAdapter> (engine))
    {
        adapter->setProcessTimestampMethod (Vamp::HostExt::PluginInputDomainAdapter::ShiftData);
    }

    bool initialise()
    {
        return adapter->initialise (1, adapter->getPreferredStepSize(), adapter->getPreferredBlockSize());
    }

    void feed (const std::vector<float>& signal)
    {
        const size_t block = adapter->getPreferredBlockSize();
        const size_t step = adapter->getPreferredStepSize();
        std::vector<float> frame (block);
        for (size_t t = 0; t < signal.size(); t += step)
        {
            for (size_t j = 0; j < block; ++j)
                frame[j] = t + j < signal.size() ? signal[t + j] : 0.0f;
            const float* channels[1] = { frame.data() };
            adapter->process (channels, Vamp::RealTime::frame2RealTime ((long) t, (unsigned) sampleRate));
        }
    }

    Vamp::Plugin::FeatureSet finish() { return adapter->getRemainingFeatures(); }
};

inline double midiToHz (double midi)
{
    return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
}

inline std::vector<float> sine (double hz, double seconds, double amplitude = 0.5)
{
    std::vector<float> signal ((size_t) (seconds * sampleRate));
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = (float) (amplitude * std::sin (2.0 * M_PI * hz * (double) n / sampleRate));
    return signal;
}

// Appends `seconds` of the given MIDI notes, each with six harmonics
// decaying by 0.6, the first note (the bass) louder.
inline void appendChord (std::vector<float>& signal, const std::vector<int>& notes, double seconds)
{
    const size_t start = signal.size();
    const size_t length = (size_t) (seconds * sampleRate);
    signal.resize (start + length, 0.0f);
    for (size_t v = 0; v < notes.size(); ++v)
    {
        const double f = midiToHz (notes[v]);
        const double loudness = v == 0 ? 0.12 : 0.08;
        for (int h = 1; h <= 6; ++h)
        {
            const double a = loudness * std::pow (0.6, h - 1);
            for (size_t n = 0; n < length; ++n)
                signal[start + n] += (float) (a * std::sin (2.0 * M_PI * f * h * (double) n / sampleRate));
        }
    }
}

inline double seconds (const Vamp::RealTime& t)
{
    return t.sec + t.nsec / 1e9;
}
} // namespace RecogniserTest
