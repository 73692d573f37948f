#include "editor/ChordEditor.h"

double ChordEditor::current() const
{
    return engine.position;
}

void ChordEditor::togglePreview()
{
    engine.preview (! engine.previewing);
}

void ChordEditor::seekTo (double seconds)
{
    engine.seek (seconds);
}

void ChordEditor::seekBy (double seconds)
{
    // The engine limits the position to the song.
    engine.seek (current() + seconds);
}

void ChordEditor::auditionSelected()
{
    engine.audition (selectedRow);
}

void ChordEditor::loopClicked()
{
    if (! loopToggle.getToggleState())
    {
        engine.practiceOn = false;
        return;
    }

    double start = engine.practiceStart, end = engine.practiceEnd;
    if (end - start <= 0.05 && juce::isPositiveAndBelow (selectedRow, documentCopy.chords.size()))
    {
        const auto& span = documentCopy.chords.getReference (selectedRow);
        start = span.start;
        end = span.end;
    }
    // The engine refuses a range that is too short; the next tick then shows the toggle off again.
    engine.setPractice (start, end, true);
}
