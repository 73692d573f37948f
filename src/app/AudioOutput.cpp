#include "app/AudioOutput.h"
#include "app/AudioStatus.h"

AudioOutput::~AudioOutput()
{
    detach();
}

juce::String AudioOutput::open (const juce::XmlElement* savedState)
{
    const auto error = deviceManager.initialise (0, 2, savedState, true, {}, nullptr);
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
