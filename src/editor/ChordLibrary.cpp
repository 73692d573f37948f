#include "editor/ChordLibrary.h"
#include "editor/ChordEditor.h"
#include "editor/EditorText.h"

ChordLibrary::ChordLibrary (ChordEditor& owner) : editor (owner) {}

// The panel does not list the songs yet; it keeps its place in the layout.
void ChordLibrary::refresh() {}

void ChordLibrary::paint (juce::Graphics& g)
{
    g.fillAll (ChordEditor::field);
    g.setColour (ChordEditor::ink);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (utf8 ("音乐列表"), getLocalBounds().removeFromTop (26).withTrimmedLeft (8),
                juce::Justification::centredLeft, true);
}

void ChordLibrary::resized() {}
