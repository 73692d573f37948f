/*
 * Finds a substitute audio output and puts the outcome into words. openAnyOtherType works through
 * the remaining device types, describeFailure covers the case that no device is open, and
 * describeFallback the case that another one than the saved choice plays. The state is read from
 * the manager passed in, so the describing calls belong after the last attempt to open a device.
 */
#include "app/AudioStatus.h"

namespace AudioStatus
{
    juce::String describeFailure (juce::AudioDeviceManager& manager, const juce::String& initialiseError)
    {
        if (manager.getCurrentAudioDevice() != nullptr)
            return initialiseError;
        if (initialiseError.isNotEmpty())
            return initialiseError;

        // Reached when no device is open and JUCE gave no reason. A single listed output changes
        // the advice from connecting hardware to choosing another output.
        int outputs = 0;
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            type->scanForDevices();
            outputs += type->getDeviceNames (false).size();
        }

        return juce::String::fromUTF8 (outputs == 0
            ? "没有找到可用的音频输出设备（ALSA / JACK）。请接上声卡或启动 JACK 后在音频设置中选择输出。"
            : "无法打开默认的音频输出设备。请在音频设置中选择其他输出。");
    }
}

namespace AudioStatus
{
    bool openAnyOtherType (juce::AudioDeviceManager& manager)
    {
        const auto failedType = manager.getCurrentAudioDeviceType();
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            // Switching the type below may open a device, so success shows here on the next pass,
            // or after the loop for the last type.
            if (manager.getCurrentAudioDevice() != nullptr)
                break;
            if (type->getTypeName() == failedType)
                continue;
            type->scanForDevices();
            if (type->getDeviceNames (false).isEmpty())
                continue;
            manager.setCurrentAudioDeviceType (type->getTypeName(), false);
        }
        return manager.getCurrentAudioDevice() != nullptr;
    }

    juce::String describeFallback (juce::AudioDeviceManager& manager, const juce::XmlElement* savedState)
    {
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr)
            return {};

        const auto type = manager.getCurrentAudioDeviceType();
        const auto output = manager.getAudioDeviceSetup().outputDeviceName;
        const auto playing = type + " · " + (output.isNotEmpty() ? output : device->getName());

        if (savedState == nullptr || ! savedState->hasTagName ("DEVICESETUP"))
            return juce::String::fromUTF8 ("音频输出：") + playing
                 + juce::String::fromUTF8 ("（自动选择；可在“音频设置”中改用 JACK 等其他输出）");

        const auto savedOutput = savedState->getStringAttribute ("audioDeviceName",
                                                                 savedState->getStringAttribute ("audioOutputDeviceName"));
        // Type and name both have to match, but a saved state without an output name is satisfied
        // by the type alone.
        if (savedState->getStringAttribute ("deviceType") == type && (savedOutput.isEmpty() || savedOutput == output))
            return {};

        return juce::String::fromUTF8 ("所选音频输出不可用，已改用：") + playing
             + juce::String::fromUTF8 ("（可在“音频设置”中重新选择）");
    }
}
