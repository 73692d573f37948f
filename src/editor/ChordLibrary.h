#pragma once

#include "engine/LibraryTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

class ChordEditor;

// The "音乐列表" panel: the songs of the engine's music list, a click to
// switch, and the batch button. It holds a copy of the list only; every
// choice goes through the engine.
class ChordLibrary : public juce::Component,
                     public juce::ListBoxModel
{
public:
    explicit ChordLibrary (ChordEditor&);

    // Re-reads the engine's music list.
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    // The info line of a row: status, key and length.
    juce::String infoLine (const LibraryTrack&) const;

    ChordEditor& editor;
    juce::ListBox list;
    juce::TextButton batchButton;
    std::vector<LibraryTrack> tracks;

private:
    // A song's key, estimated when its row is first painted and kept while
    // the chords it came from stay the same: the estimate is not free, and a
    // list of hundreds of songs is refreshed after every change.
    struct Key
    {
        juce::Array<ChordSpan> chords;
        juce::String key;
    };
    mutable std::map<juce::String, Key> keys;
    juce::String keyOf (const LibraryTrack&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordLibrary)
};
