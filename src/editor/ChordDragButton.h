#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ChordProcessor;

// "拖出整曲 MIDI ↗": pressed and dragged out of the window, it hands the
// whole song as a MIDI file to another application.
class ChordDragButton : public juce::TextButton
{
public:
    explicit ChordDragButton (ChordProcessor&);

    ChordProcessor& engine;
    bool dragStarted = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDragButton)
};
