#include "engine/ChordProcessor.h"

#include <cmath>

namespace
{
    constexpr double shortestPractice = 0.05;
    constexpr double endMargin = 0.005;
    constexpr double auditionSeconds = 0.8;
    constexpr double voiceLevel = 0.045;
    constexpr double twoPi = 6.283185307179586476925;

    // The one envelope all voices share: 10 ms attack, a decay with a 0.5 s
    // time constant, and a 50 ms fade to silence at the end.
    double auditionGain (int remaining, double rate)
    {
        const double elapsed = auditionSeconds - remaining / rate;
        return std::min (elapsed / 0.01, 1.0) * std::min (remaining / (0.05 * rate), 1.0) * std::exp (-2.0 * elapsed);
    }
}

void ChordProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    ++audioCallbacks;

    const int frames = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // Preview. The parameters are looked up by a literal, which builds no
    // String on this thread.
    const bool playing = transport.isPlaying();
    const int transposeBy = (int) parameters.getRawParameterValue ("transpose")->load();
    const bool follow = parameters.getRawParameterValue ("previewPitch")->load() > 0.5f && transposeBy != 0
                        && pitchShifter.isUsable();
    const int shift = follow ? transposeBy : 0;

    if (const int generation = previewGeneration.load(); generation != previewSeen)
    {
        previewSeen = generation;
        pitchShifter.reset();
        pitchTail = false;
    }
    if (shift != lastShift)
    {
        lastShift = shift;
        pitchShifter.reset();
        pitchTail = false;
    }
    if (! follow)
        pitchTail = false;

    if (playing)
    {
        for (int done = 0; done < frames;)
        {
            int chunk = frames - done;

            // The loop is kept in whole device samples so that a wrap lands
            // exactly on its start. A loop to the end of the song wraps a few
            // milliseconds early: the transport's resampler reads a few source
            // samples ahead of its output, and once that look-ahead passes the
            // end of the file the transport stops instead of wrapping.
            const double start = practiceStart.load(), end = practiceEnd.load();
            if (practiceOn.load() && end > start + shortestPractice)
            {
                const auto first = (juce::int64) std::llround (start * sampleRate);
                const auto fileEnd = transport.getTotalLength() - (juce::int64) std::ceil (endMargin * sampleRate);
                const auto last = std::min ((juce::int64) std::llround (end * sampleRate), fileEnd);
                if (last > first)
                {
                    auto at = transport.getNextReadPosition();
                    if (at < first || at >= last)
                    {
                        transport.setNextReadPosition (first);
                        at = transport.getNextReadPosition();
                    }
                    chunk = (int) juce::jlimit ((juce::int64) 1, (juce::int64) chunk, last - at);
                }
            }

            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, done, chunk));
            done += chunk;
        }
        position = juce::jlimit (0.0, std::max (0.0, transport.getLengthInSeconds()), transport.getCurrentPosition());
    }
    else
    {
        // The transport's stop() waits until a callback has seen it stopped;
        // an empty request tells it so without touching the block, which
        // passes through below.
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 0));
    }

    if (follow && playing)
    {
        const bool flush = ! transport.isPlaying();
        pitchShifter.process (buffer, shift, flush, true);
        pitchTail = (flush || pitchTail.load()) && pitchShifter.outputReady() > 0;
    }
    else if (follow && pitchTail.load())
    {
        buffer.clear();
        pitchShifter.process (buffer, shift, false, false);
        pitchTail = pitchShifter.outputReady() > 0;
    }

    // Audition, on top of whatever the preview left in the block.
    if (const int generation = auditionGeneration.load(); generation != auditionSeen)
    {
        auditionSeen = generation;
        for (size_t v = 0; v < activeNotes.size(); ++v)
            activeNotes[v] = pendingNotes[v].load();
        phases.fill (0.0);
        auditionRemaining = (int) (sampleRate * auditionSeconds);
    }

    if (auditionRemaining <= 0)
        return;

    std::array<double, 8> steps {};
    for (size_t v = 0; v < activeNotes.size(); ++v)
        if (activeNotes[v] >= 0)
            steps[v] = twoPi * 440.0 * std::pow (2.0, (activeNotes[v] - 69) / 12.0) / sampleRate;

    for (int k = 0; k < frames && auditionRemaining > 0; ++k, --auditionRemaining)
    {
        const double gain = auditionGain (auditionRemaining, sampleRate);
        double value = 0.0;
        for (size_t v = 0; v < activeNotes.size(); ++v)
        {
            if (activeNotes[v] < 0)
                continue;
            phases[v] += steps[v];
            if (phases[v] >= twoPi)
                phases[v] -= twoPi;
            value += std::sin (phases[v]) * voiceLevel * gain;
        }
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[k] += (float) value;
    }
}
