#include "editor/ChordEditor.h"
#include "editor/EditorText.h"

int ChordEditor::getNumRows()
{
    return documentCopy.chords.size();
}

void ChordEditor::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    if (juce::isPositiveAndBelow (row, documentCopy.chords.size()) && ! selected)
    {
        const auto& span = documentCopy.chords.getReference (row);
        const double t = current();
        if (t >= span.start && t < span.end)
        {
            g.fillAll (red.withAlpha (0.08f));
            return;
        }
    }

    g.fillAll (selected ? red.withAlpha (0.15f) : juce::Colour (row % 2 == 1 ? 0xFFEEECE5 : 0xFFF7F5EF));
    g.setColour (ink.withAlpha (0.08f));
    g.fillRect (0, height - 1, width, 1);
}

void ChordEditor::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, documentCopy.chords.size()))
        return;

    const auto& span = documentCopy.chords.getReference (row);
    juce::String text;
    switch (column)
    {
        case 1: text = juce::String (row + 1); break;
        case 2: text = juce::String (span.start, 3); break;
        case 3: text = juce::String (span.end, 3); break;
        case 4: text = engine.displayedChord (span.label); break;
        default: text = utf8 (span.edited ? "已手动校对" : span.review ? "需复核" : "自动识别 · 请试听"); break;
    }

    g.setColour (column == 5 && span.review ? red : ink);
    g.setFont (juce::Font (column == 4 ? 16.0f : 13.0f));
    g.drawText (text, juce::Rectangle<int> (8, 0, width - 16, height), juce::Justification::centredLeft, true);
}

void ChordEditor::selectedRowsChanged (int row)
{
    if (! juce::isPositiveAndBelow (row, documentCopy.chords.size()))
        return;

    selectedRow = row;
    const auto& span = documentCopy.chords.getReference (row);
    chordField.setText (span.label, juce::dontSendNotification);
    startField.setText (juce::String (span.start, 3), juce::dontSendNotification);
    endField.setText (juce::String (span.end, 3), juce::dontSendNotification);
    timeline.repaint();
}

void ChordEditor::select (int row)
{
    if (! juce::isPositiveAndBelow (row, documentCopy.chords.size()))
        return;

    selectedRow = row;
    table.selectRow (row, false, true);
    selectedRowsChanged (row);
}

void ChordEditor::cellClicked (int row, int, const juce::MouseEvent& event)
{
    select (row);
    if (event.mods.isPopupMenu() || event.mods.isCtrlDown())
        chordMenu (row);
}

void ChordEditor::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    select (row);
    editSelected();
}

void ChordEditor::deleteKeyPressed (int row)
{
    select (row);
    deleteSelected();
}

// The span goes and its neighbours keep their times: the gap it leaves shows
// the user what was taken away, and undo brings it back.
void ChordEditor::deleteSelected()
{
    if (selectedRow < 0 || engine.analysing)
        return;

    auto copy = engine.document();
    if (! copy.remove (selectedRow))
        return;

    engine.replace (copy, true);
    engine.setMessage (utf8 ("已删除和弦，原音频和时间保留；可撤销。"));
    refresh();
}

// The rest of chord editing is not wired to the document yet: these leave it untouched.
void ChordEditor::apply() {}
void ChordEditor::splitSelected() {}
void ChordEditor::mergeSelected() {}
void ChordEditor::editSelected() {}
void ChordEditor::chordMenu (int row) { select (row); }
