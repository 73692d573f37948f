#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ChordEditor;

// The "音乐列表" panel: the songs of the engine's music list.
class ChordLibrary : public juce::Component
{
public:
    explicit ChordLibrary (ChordEditor&);

    // Re-reads the engine's music list.
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    ChordEditor& editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordLibrary)
};
