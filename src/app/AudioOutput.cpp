#include "app/AudioOutput.h"
#include "app/AudioStatus.h"

AudioOutput::~AudioOutput()
{
    detach();
}

juce::String AudioOutput::open (const juce::XmlElement* savedState)
{
    // With nothing chosen JUCE takes ALSA's "default", which on a desktop is
    // PipeWire or PulseAudio through their ALSA plug-ins. Where that cannot
    // open (a JACK server holding the card, say), a running JACK server is
    // the next sensible output; neither counts as the user's choice, so the
    // saved choice stays what it was.
    auto error = deviceManager.initialise (0, 2, savedState, true, {}, nullptr);
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        if (AudioStatus::openAnyOtherType (deviceManager))
            error = {};

    note = AudioStatus::describeFallback (deviceManager, savedState);
    return AudioStatus::describeFailure (deviceManager, error);
}

void AudioOutput::attach (juce::AudioProcessor& processor)
{
    detach();
    player.setProcessor (&processor);
    deviceManager.addAudioCallback (&player);
    attached = true;
}

void AudioOutput::detach()
{
    if (! attached)
        return;
    deviceManager.removeAudioCallback (&player);
    player.setProcessor (nullptr);
    attached = false;
}
