#include "editor/ChordDragButton.h"
#include "engine/ChordProcessor.h"

ChordDragButton::ChordDragButton (ChordProcessor& e) : engine (e) {}

void ChordDragButton::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    juce::TextButton::mouseDown (e);
}

// A jitter of a few pixels is a click, not a drag: the file is written and
// the drag begins only once the pointer has really moved.
void ChordDragButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);
    if (dragStarted || e.getDistanceFromDragStart() < 6)
        return;

    dragStarted = true;
    const auto file = engine.dragFile();
    if (! file.existsAsFile())
        return;

    ++dragsStarted;
    draggedFile = file;
    juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this);
}
