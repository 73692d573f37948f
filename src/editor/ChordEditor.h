#pragma once

#include "engine/ChordProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window content. It holds only a reference to the engine and derives
// everything it shows from it, polling fifteen times a second.
class ChordEditor : public juce::AudioProcessorEditor,
                    private juce::Timer
{
public:
    explicit ChordEditor (ChordProcessor&);
    ~ChordEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Writes lyric edits still held by the editor into the engine.
    void flushLyrics();

    // Opens an audio or analysis file named by the user or a second launch.
    void open (const juce::File& file);

    juce::String statusText() const { return statusLabel.getText(); }

    static const juce::Colour paper, ink, red, muted, field;

private:
    void timerCallback() override;

    ChordProcessor& processor;
    juce::Label statusLabel;
    juce::TextButton settingsButton { juce::String::fromUTF8 ("音频设置") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordEditor)
};
