#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

// The audio device and the player that feeds the engine from its callback.
// The order matters: the engine is attached to the player before the player
// becomes the device callback, and taken off in the reverse order.
class AudioOutput
{
public:
    AudioOutput() = default;
    ~AudioOutput();

    // Opens the saved device (or the default one): no inputs, two outputs.
    // Returns a reason a user can act on, or an empty string.
    juce::String open (const juce::XmlElement* savedState);

    // After open: what plays, for the status line, when it is not the device
    // the user chose (no choice yet, or the chosen one is gone); else empty.
    juce::String deviceNote() const { return note; }

    void attach (juce::AudioProcessor& processor);
    void detach();

    juce::AudioDeviceManager& devices() noexcept { return deviceManager; }

private:
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player { false };
    bool attached = false;
    juce::String note;
};
