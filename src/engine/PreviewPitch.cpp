#include "engine/PreviewPitch.h"

#include <algorithm>

PreviewPitch::PreviewPitch()
{
    for (auto& shifter : shifters)
    {
        shifter = std::make_unique<soundtouch::SoundTouch>();
        shifter->setChannels (2);
        shifter->setSampleRate (48000);
        shifter->setTempo (1.0);
        shifter->setRate (1.0);
    }
    live = shifters[0].get();
    spare = shifters[1].get();
    helper = std::thread ([this] { configureSpare(); });
}

PreviewPitch::~PreviewPitch()
{
    quit = true;
    wake.signal();
    helper.join();
}

void PreviewPitch::configureSpare()
{
    while (! quit.load())
    {
        wake.wait (-1);
        if (quit.load())
            break;
        if (spareBusy.load())
        {
            spare->setPitchSemiTones (spareShift);
            spare->clear();
            spareBusy = false;
        }
    }
}

void PreviewPitch::prepare (double sampleRate, int blockSize)
{
    // The helper may still be setting up the spare for the old device.
    while (spareBusy.load())
        std::this_thread::yield();

    rate = sampleRate;
    const auto size = (size_t) (2 * std::max (blockSize, 16384));
    inBuffer.assign (size, 0.0f);
    outBuffer.assign (size, 0.0f);
    silence.assign (size, 0.0f);

    // SoundTouch refuses rates above 192 kHz by throwing; such a device still
    // plays the preview, just without the pitch shift.
    try
    {
        for (auto& shifter : shifters)
        {
            shifter->setSampleRate ((unsigned int) sampleRate);
            shifter->setChannels (2);
            shifter->setTempo (1.0);
            shifter->setRate (1.0);
            shifter->setSetting (SETTING_USE_QUICKSEEK, 1);

            // Run the shifter once each way so its first real blocks do not
            // pay for its internal allocations on the audio thread.
            const auto frames = (unsigned int) (inBuffer.size() / 2);
            for (int warm : { 12, -12, 0 })
            {
                shifter->setPitchSemiTones (warm);
                shifter->putSamples (inBuffer.data(), frames);
                shifter->receiveSamples (outBuffer.data(), frames);
                shifter->clear();
            }
        }
        usable = true;
    }
    catch (const std::exception&)
    {
        usable = false;
    }
    semitones = 0;
    spareShift = 0;
    primed = false;
}

void PreviewPitch::reset()
{
    live->clear();
    primed = false;
}

void PreviewPitch::pushOutRemainder()
{
    // What SoundTouch's own flush does, but from a buffer made in prepare:
    // enough silence behind the last samples to carry them through the
    // shifter's latency.
    const int frames = std::min ((int) (silence.size() / 2), live->getSetting (SETTING_INITIAL_LATENCY)
                                                                   + live->getSetting (SETTING_NOMINAL_INPUT_SEQUENCE));
    if (frames > 0)
        live->putSamples (silence.data(), (unsigned int) frames);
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
        if (spareBusy.load() || spareShift != shift)
        {
            // Ask for the spare at this shift and stay silent meanwhile; a
            // new shift starts from silence anyway.
            if (! spareBusy.load())
            {
                spareShift = shift;
                spareBusy = true;
                wake.signal();
            }
            buffer.clear();
            return;
        }
        std::swap (live, spare);
        spareShift = semitones;
        live->clear();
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
        live->putSamples (inBuffer.data(), (unsigned int) n);
    }

    if (flush)
    {
        pushOutRemainder();
        primed = true;
    }
    else if (! primed)
    {
        // Hold back until a useful amount is ready, so playback starts
        // smoothly instead of stuttering while the shifter fills up.
        if ((int) live->numSamples() < std::max (n, (int) (rate * 0.1)))
        {
            buffer.clear();
            return;
        }
        primed = true;
    }

    const auto got = (int) live->receiveSamples (outBuffer.data(), (unsigned int) n);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = buffer.getWritePointer (ch);
        const int side = ch == 0 ? 0 : 1;
        for (int i = 0; i < n; ++i)
            out[i] = i < got ? outBuffer[(size_t) (2 * i + side)] : 0.0f;
    }
}
