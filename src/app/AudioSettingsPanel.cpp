#include "app/AudioSettingsPanel.h"
#include "app/InterfaceScale.h"

namespace
{
    // Combo box ids must not be 0; the automatic choice has 1, a percentage
    // is its own id.
    constexpr int automaticId = 1;
}

AudioSettingsPanel::AudioSettingsPanel (juce::AudioDeviceManager& devices, int choice, double automaticScale)
    : selector (devices, 0, 0, 2, 2, false, false, true, false)
{
    addAndMakeVisible (selector);

    scaleLabel.setText (juce::String::fromUTF8 ("界面缩放"), juce::dontSendNotification);
    scaleLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (scaleLabel);

    scaleMenu.addItem (juce::String::fromUTF8 ("自动（") + InterfaceScale::percentText (automaticScale)
                           + juce::String::fromUTF8 ("）"),
                       automaticId);
    for (const auto percent : InterfaceScale::offered())
        scaleMenu.addItem (InterfaceScale::percentText (percent / 100.0), percent);

    choice = InterfaceScale::valid (choice);
    const auto id = choice == InterfaceScale::automatic ? automaticId : choice;
    // A hand-written percentage between the offered steps is shown as is.
    if (scaleMenu.indexOfItemId (id) < 0)
        scaleMenu.addItem (InterfaceScale::percentText (choice / 100.0), id);
    scaleMenu.setSelectedId (id, juce::dontSendNotification);

    scaleMenu.onChange = [this]
    {
        if (onScaleChosen)
            onScaleChosen (scaleChoice());
    };
    addAndMakeVisible (scaleMenu);

    setSize (520, selectorHeight + scaleRowHeight);
}

int AudioSettingsPanel::scaleChoice() const
{
    const auto id = scaleMenu.getSelectedId();
    return id == automaticId ? InterfaceScale::automatic : InterfaceScale::valid (id);
}

void AudioSettingsPanel::resized()
{
    auto area = getLocalBounds();
    selector.setBounds (area.removeFromTop (selectorHeight));

    // Lined up with the selector's own rows: labels right-aligned before a
    // box starting at about a third of the width.
    auto row = area.reduced (0, 8).withTrimmedRight (16);
    const auto labelWidth = getWidth() * 35 / 100;
    scaleLabel.setBounds (row.removeFromLeft (labelWidth));
    scaleMenu.setBounds (row.withTrimmedLeft (8).withWidth (160));
}
