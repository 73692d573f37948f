#pragma once

#include "app/AudioOutput.h"
#include "app/InstanceChannel.h"
#include "app/QuitSignals.h"
#include "engine/ChordProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

class ChordEditor;

class ChordApp : public juce::JUCEApplication,
                 private juce::Timer
{
public:
    ChordApp();
    ~ChordApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    class Window : public juce::DocumentWindow
    {
    public:
        Window (ChordApp& app, ChordProcessor& processor, juce::Point<int> size);
        void closeButtonPressed() override;
        ChordEditor* editor() const;

        // The smallest size, in the window's own units.
        static constexpr int smallestWidth = 1000, smallestHeight = 800;

    private:
        ChordApp& app;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

private:
    void timerCallback() override;
    void openAudioSettings();
    void applyInterfaceScale (int choice);
    void storeSession();
    bool saveSession();
    bool verificationMode() const { return verificationFolder != juce::File(); }

    std::unique_ptr<ChordProcessor> processor;
    AudioOutput audio;
    std::unique_ptr<Window> window;
    std::unique_ptr<juce::DialogWindow> audioSettingsDialog;
    juce::File verificationFolder;
    int verificationStep = 0;
    double verificationPlayTime = 0.0;
    juce::String verificationReport;
    bool referenceAudioLoaded = true;
    std::unique_ptr<juce::PropertiesFile> settings;

    juce::LookAndFeel_V4 lookAndFeel;
    InstanceChannel instanceChannel;
    std::unique_ptr<QuitSignals> quitSignals;
};
