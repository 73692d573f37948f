#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace AudioStatus
{
    // What went wrong with the audio output, in words a user can act on, or
    // an empty string when a device is open. JUCE reports "no device at all"
    // as an empty error, which must not reach the user as nothing.
    juce::String describeFailure (juce::AudioDeviceManager&, const juce::String& initialiseError);

    // Opens the default output of the first other device type that lists
    // one, without making it the user's choice. True when a device is open.
    bool openAnyOtherType (juce::AudioDeviceManager&);

    // The open device in words ("ALSA · Default ALSA Output") with a note
    // that it was picked automatically, when it is not the saved choice;
    // empty when the saved device is the one playing or none is open.
    juce::String describeFallback (juce::AudioDeviceManager&, const juce::XmlElement* savedState);
}
