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

    // Parameters are looked up by a literal, which builds no String on the
    // audio thread.
    float raw (juce::AudioProcessorValueTreeState& parameters, const char* id)
    {
        return parameters.getRawParameterValue (id)->load();
    }
}

int ChordProcessor::readSong (juce::AudioBuffer<float>& into, int offset, int frames)
{
    // The song's samples in order, as the transport gives them, wrapping at
    // the practice loop. The loop is kept in whole device samples so that a
    // wrap lands exactly on its start. A loop to the end of the song wraps a
    // few milliseconds early: the transport's resampler reads a few source
    // samples ahead of its output, and once that look-ahead passes the end of
    // the file the transport stops instead of wrapping.
    int done = 0;
    while (done < frames && transport.isPlaying())
    {
        int chunk = frames - done;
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
                    // A whole pass played: the trainer plays the next one faster.
                    if (at >= last && trainer.load())
                    {
                        const double step = raw (parameters, "trainerStep") / 100.0;
                        const double target = raw (parameters, "trainerTo") / 100.0;
                        const double now = playSpeed.load();
                        if (now < target)
                            playSpeed = std::min (target, std::round ((now + step) * 100.0) / 100.0);
                    }
                    at = transport.getNextReadPosition();
                }
                chunk = (int) juce::jlimit ((juce::int64) 1, (juce::int64) chunk, last - at);
            }
        }

        const auto at = transport.getNextReadPosition();
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&into, offset + done, chunk));
        clock.fed (at, chunk);
        done += chunk;
    }
    return done;
}

void ChordProcessor::playStretched (juce::AudioBuffer<float>& buffer, int from, int frames, int shift)
{
    float* outputs[2] = { buffer.getWritePointer (0, from),
                          buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1), from) };

    // Enough input for the block: the song while it plays, then silence to
    // carry the stretcher's last samples out after the song's end. Bounded,
    // so a stretcher that never answers cannot hold the audio thread.
    for (int round = 0; round < 512 && stretch.available() < frames; ++round)
    {
        const int wanted = stretch.wanted();
        if (transport.isPlaying())
        {
            const double before = playSpeed.load();
            feedBuffer.clear (0, wanted);
            const int got = readSong (feedBuffer, 0, wanted);
            auto* const* in = stretch.input();
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (feedBuffer.getReadPointer (std::min (ch, feedBuffer.getNumChannels() - 1)), got, in[ch]);
            stretch.feed (got);
            // The trainer's next pass plays faster from the wrap on.
            if (playSpeed.load() != before)
                stretch.set (playSpeed.load(), shift);
            if (! transport.isPlaying())
                tailLeft = stretch.tail();
        }
        else if (tailLeft > 0)
        {
            stretch.feedSilence (wanted);
            clock.fedSilence (wanted);
        }
        else
            break;
    }

    const int got = stretch.take (outputs, buffer.getNumChannels(), frames);
    if (got < frames)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, from + got, frames - got);
    if (! transport.isPlaying())
        tailLeft = std::max (0, tailLeft - got);
}

void ChordProcessor::handOverFade (juce::AudioBuffer<float>& buffer, int frames, int shift)
{
    // The song's own samples for this block, as they would have sounded; they
    // are also the stretcher's first input after what was heard before.
    const int channels = buffer.getNumChannels();
    const int got = readSong (buffer, 0, frames);
    for (int ch = 0; ch < channels; ++ch)
        buffer.clear (ch, got, frames - got);
    for (int done = 0; done < got;)
    {
        const int n = std::min (got - done, PreviewStretch::chunk);
        auto* const* in = stretch.input();
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (std::min (ch, channels - 1), done), n, in[ch]);
        stretch.feed (n);
        done += n;
    }

    // The stretched block, then a raised-cosine fade from one to the other.
    crossBuffer.clear();
    playStretched (crossBuffer, 0, frames, shift);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = buffer.getWritePointer (ch);
        const float* stretched = crossBuffer.getReadPointer (std::min (ch, 1));
        for (int k = 0; k < frames; ++k)
        {
            const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) k / (float) frames);
            out[k] = out[k] * (1.0f - w) + stretched[k] * w;
        }
    }
}

void ChordProcessor::addClicks (juce::AudioBuffer<float>& buffer, int from, int frames, float level)
{
    // In pieces of the positions' buffer, which a host's larger blocks may
    // outgrow.
    const int channels = std::min (buffer.getNumChannels(), 2);
    for (int done = 0; done < frames && ! songSeconds.empty();)
    {
        const int n = std::min (frames - done, (int) songSeconds.size());
        for (int k = 0; k < n; ++k)
            songSeconds[(size_t) k] = clock.songAt ((double) (done + k), clockSpeed) / sampleRate;
        float* outputs[2] = { buffer.getWritePointer (0, from + done),
                              buffer.getWritePointer (channels - 1, from + done) };
        metronome.render (outputs, channels, n, songSeconds.data(), level);
        done += n;
    }
}

void ChordProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    ++audioCallbacks;

    const int frames = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // The host's input as it came, before anything of ours is in the block.
    const auto host = hostTime (frames);
    recorder.record (buffer.getArrayOfReadPointers(), std::min (channels, getTotalNumInputChannels()), frames, host,
                     isNonRealtime());

    const bool playing = transport.isPlaying();

    // While the host plays inside the captured song, the playhead is where
    // the host is; a preview of our own keeps its own playhead.
    double hostSeconds = 0.0;
    const bool following = ! playing && host.known && host.playing && hostTimeline.songTime (host.quarters, hostSeconds);
    if (following)
        position = hostSeconds;
    else if (followingHost.load())
        hostLeftAt = position.load();
    followingHost = following;
    const int transposeBy = (int) raw (parameters, "transpose");
    const bool follow = raw (parameters, "previewPitch") > 0.5f && transposeBy != 0;
    const int shift = follow ? transposeBy : 0;
    const float clickLevel = raw (parameters, "metronomeLevel");
    const bool clicking = raw (parameters, "metronome") > 0.5f;

    // A start, stop or seek: the road is chosen again from where the song is.
    if (const int generation = previewGeneration.load(); generation != previewSeen)
    {
        previewSeen = generation;
        stretching = false;
        tailLeft = 0;
        pitchTail = false;
        clock.restart (0.0, (double) transport.getNextReadPosition());
        metronome.jump();
        metronome.silence();
        metronome.cancelCountIn();
        stretch.forget();
        straightBefore = false;
    }

    // A count-in asked for by the start: a bar of clicks at the speed now.
    if (playing && countInPending.exchange (false))
    {
        const double speed = playSpeed.load();
        metronome.startCountIn (countInBeats.load(), countInPeriod.load() / speed * sampleRate,
                                countInLead.load() / speed * sampleRate);
    }

    const double speed = playSpeed.load();
    const bool wantStretch = stretch.isUsable() && (std::abs (speed - 1.0) > 1.0e-9 || shift != 0);
    bool handOver = false;
    if (playing && ! stretching && wantStretch)
    {
        // Into the stretcher from the sample the transport reads next: the
        // song goes on from where it was, only slower or shifted. Coming
        // from the song's own samples while they sound, this block plays
        // both and fades from one into the other.
        handOver = straightBefore && ! metronome.countingIn() && frames <= crossBuffer.getNumSamples();
        stretch.restart (speed, shift, handOver);
        clock.restart (stretch.lead(), (double) transport.getNextReadPosition());
        stretching = true;
    }
    if (stretching)
        stretch.set (speed, shift);
    straightBefore = false;

    // The count-in sounds first; the song plays after it in the same block.
    int from = 0;
    if (playing && metronome.countingIn())
    {
        buffer.clear();
        from = metronome.countIn (buffer.getArrayOfWritePointers(), channels, frames, clickLevel);
        // The transport learns it is still wanted (its stop() waits for a
        // callback) without moving.
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 0));
    }
    countingIn = metronome.countingIn();

    clockSpeed = stretching ? speed : 1.0;
    const bool sounding = from < frames && (playing || (stretching && tailLeft > 0));
    if (sounding && handOver)
    {
        handOverFade (buffer, frames, shift);
    }
    else if (sounding && stretching)
    {
        // The input block (the device's input) is not the preview's: only
        // what the stretcher gives is heard.
        buffer.clear (from, frames - from);
        playStretched (buffer, from, frames - from, shift);
        pitchTail = ! transport.isPlaying() && tailLeft > 0;
    }
    else if (sounding)
    {
        // What the song does not fill (it ended) is silence, not the input.
        const int got = readSong (buffer, from, frames - from);
        if (from + got < frames)
            for (int ch = 0; ch < channels; ++ch)
                buffer.clear (ch, from + got, frames - from - got);
        // Should the stretcher be wanted next, it leads in with this.
        const float* heard[2] = { buffer.getReadPointer (0, from), buffer.getReadPointer (channels - 1, from) };
        stretch.remember (heard, channels, frames - from);
        straightBefore = true;
    }
    else if (from == 0)
    {
        // The transport's stop() waits until a callback has seen it
        // stopped; an empty request tells it so without touching the block,
        // which passes through below.
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 0));
    }

    if (sounding)
    {
        if (clicking)
            addClicks (buffer, from, frames - from, clickLevel);
        clock.taken (frames - from, clockSpeed);
        const double length = std::max (0.0, transport.getLengthInSeconds());
        position = juce::jlimit (0.0, length, clock.now (clockSpeed) / sampleRate);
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
