#include "engine/PreviewPitch.h"

#include <algorithm>

PreviewPitch::PreviewPitch()
{
    shifter.setChannels (2);
    shifter.setSampleRate (48000);
    shifter.setTempo (1.0);
    shifter.setRate (1.0);
}

void PreviewPitch::prepare (double sampleRate, int blockSize)
{
    rate = sampleRate;
    const auto size = (size_t) (2 * std::max (blockSize, 16384));
    inBuffer.assign (size, 0.0f);
    outBuffer.assign (size, 0.0f);

    // SoundTouch refuses rates above 192 kHz by throwing; such a device still
    // plays the preview, just without the pitch shift.
    try
    {
        shifter.setSampleRate ((unsigned int) sampleRate);
        shifter.setChannels (2);
        shifter.setTempo (1.0);
        shifter.setRate (1.0);
        shifter.setPitchSemiTones (0);
        shifter.setSetting (SETTING_USE_QUICKSEEK, 1);

        // Run the shifter once so its first real block does not pay for its
        // internal allocations on the audio thread.
        const auto frames = (unsigned int) (inBuffer.size() / 2);
        shifter.putSamples (inBuffer.data(), frames);
        shifter.receiveSamples (outBuffer.data(), frames);
        shifter.clear();
        usable = true;
    }
    catch (const std::exception&)
    {
        usable = false;
    }
    semitones = 0;
    primed = false;
}

void PreviewPitch::reset()
{
    shifter.clear();
    primed = false;
}

void PreviewPitch::process (juce::AudioBuffer<float>& buffer, int shift, bool flush, bool feed)
{
    if (! usable)
        return;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    shift = juce::jlimit (-24, 24, shift);

    if (shift != semitones)
    {
        reset();
        shifter.setPitchSemiTones (shift);
        semitones = shift;
    }

    if ((int) inBuffer.size() < 2 * n || channels == 0)
    {
        buffer.clear();
        return;
    }

    if (feed)
    {
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (std::min (channels, 2) - 1);
        for (int i = 0; i < n; ++i)
        {
            inBuffer[(size_t) (2 * i)] = left[i];
            inBuffer[(size_t) (2 * i + 1)] = right[i];
        }
        shifter.putSamples (inBuffer.data(), (unsigned int) n);
    }

    if (flush)
    {
        shifter.flush();
        primed = true;
    }
    else if (! primed)
    {
        // Hold back until a useful amount is ready, so playback starts
        // smoothly instead of stuttering while the shifter fills up.
        if ((int) shifter.numSamples() < std::max (n, (int) (rate * 0.1)))
        {
            buffer.clear();
            return;
        }
        primed = true;
    }

    const auto got = (int) shifter.receiveSamples (outBuffer.data(), (unsigned int) n);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = buffer.getWritePointer (ch);
        const int side = ch == 0 ? 0 : 1;
        for (int i = 0; i < n; ++i)
            out[i] = i < got ? outBuffer[(size_t) (2 * i + side)] : 0.0f;
    }
}
