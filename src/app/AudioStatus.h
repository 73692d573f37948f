#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace AudioStatus
{
    // What went wrong with the audio output, in words a user can act on, or
    // an empty string when a device is open. JUCE reports "no device at all"
    // as an empty error, which must not reach the user as nothing.
    juce::String describeFailure (juce::AudioDeviceManager&, const juce::String& initialiseError);
}
