#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

// The content of the "音频设置" dialog: the audio output choice, and below
// it the interface scale ("界面缩放"), automatic or 100 % to 300 %.
class AudioSettingsPanel final : public juce::Component
{
public:
    // `automaticScale` is what the automatic choice gives on this desktop,
    // shown beside it; `choice` is the user's current one.
    AudioSettingsPanel (juce::AudioDeviceManager&, int choice, double automaticScale);

    // Called with the new choice when the user picks one.
    std::function<void (int choice)> onScaleChosen;

    int scaleChoice() const;
    juce::ComboBox& scaleBox() noexcept { return scaleMenu; }

    void resized() override;

    static constexpr int selectorHeight = 400;
    static constexpr int scaleRowHeight = 44;

private:
    juce::AudioDeviceSelectorComponent selector;
    juce::Label scaleLabel;
    juce::ComboBox scaleMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsPanel)
};
