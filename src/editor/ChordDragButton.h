#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ChordProcessor;

// "拖出整曲 MIDI ↗": pressed and dragged out of the window, it hands the
// whole song as a MIDI file to another application.
class ChordDragButton : public juce::TextButton
{
public:
    explicit ChordDragButton (ChordProcessor&);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    ChordProcessor& engine;
    bool dragStarted = false;

    // How many external drags this button has started (one press starts at
    // most one), and the file the last one carried.
    int dragsStarted = 0;
    juce::File draggedFile;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDragButton)
};
