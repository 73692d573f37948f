/*
 * Draws the chord table from documentCopy and carries out the edits started from it. Clicks, keys
 * and the menu go through select(), which settles selectedRow and fills the chord and time fields;
 * the edit methods then act on that row. They take a fresh engine.document(), change this private
 * copy and hand it back with engine.replace only if the document accepted the change, so a refused
 * edit leaves the engine's document as it was.
 */
#include "editor/ChordEditor.h"
#include "document/BeatGrid.h"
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
        // Half-open, so touching neighbours do not light up together: with spans 0 to 2 and 2 to
        // 4, time 2.0 belongs to the second.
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
        // The cell shows the label as the engine displays it, while selectedRowsChanged() puts the
        // stored label into the edit field.
        case 4: text = engine.displayedChord (span.label); break;
        default: text = utf8 (span.edited ? "已手动校对" : span.review ? "需复核" : "自动识别 · 请试听"); break;
    }

    g.setColour (column == 5 && span.review ? red : ink);
    g.setFont (juce::Font (column == 4 ? 16.0f : 13.0f));
    g.drawText (text, juce::Rectangle<int> (8, 0, width - 16, height), juce::Justification::centredLeft, true);
}

// Called by the table and directly by select() and refresh(). A row outside the document, such as
// -1 when the selection is cleared, leaves selectedRow and the fields as they were.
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
    diagrams.pin (row);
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

    // Read anew because documentCopy may lag behind the engine until the next timer tick.
    auto copy = engine.document();
    if (! copy.remove (selectedRow))
        return;

    engine.replace (copy, true);
    engine.setMessage (utf8 ("已删除和弦，原音频和时间保留；可撤销。"));
    // Refreshes at once instead of waiting for the timer, so selectedRow is clamped to the shorter
    // list before another delete can arrive: after the last of 5 rows goes, 4 becomes 3.
    refresh();
}

void ChordEditor::apply()
{
    if (selectedRow < 0 || engine.analysing)
        return;

    auto copy = engine.document();
    if (! juce::isPositiveAndBelow (selectedRow, copy.chords.size()))
        return;

    // The fields show times to the millisecond. A field the user left as it
    // was means the span's exact time, so relabelling a chord does not move
    // its borders by the rounding.
    const auto& span = copy.chords.getReference (selectedRow);
    // A start of 12.34567 is shown as 12.346; unchanged text gives back 12.34567, while a typed
    // 12.35 gives 12.35. Text that is no number counts as 0 and is left for edit() to judge.
    const auto timeIn = [] (const juce::TextEditor& field, double exact)
    {
        const auto text = field.getText().trim();
        return text == juce::String (exact, 3) ? exact : text.getDoubleValue();
    };

    if (copy.edit (selectedRow, chordField.getText().trim(), timeIn (startField, span.start), timeIn (endField, span.end)))
    {
        engine.replace (copy, true);
        engine.setMessage (utf8 ("和弦修改已保存，可撤销。"));
    }
    else
    {
        // The fields keep what the user typed, so it can be corrected in place.
        engine.setMessage (utf8 ("修改未应用：请检查和弦、前后边界，最短30毫秒，不可重叠。"));
    }
}

// At the playhead when it lies well inside the span, so a musician can stop
// the preview where the chord changes and split right there.
void ChordEditor::splitSelected()
{
    if (selectedRow < 0 || engine.analysing)
        return;

    auto copy = engine.document();
    if (! juce::isPositiveAndBelow (selectedRow, copy.chords.size()))
        return;

    const auto& span = copy.chords.getReference (selectedRow);
    const double t = current();
    // A playhead outside the span, or closer than minimumSpan to a border, gives way to the
    // middle: for a span from 4.0 to 6.0 with the playhead at 9.0, the split is at 5.0.
    const double at = (t >= span.start + ChordDocument::minimumSpan && t <= span.end - ChordDocument::minimumSpan)
                          ? t : (span.start + span.end) * 0.5;
    if (copy.split (selectedRow, at))
        engine.replace (copy, true);
}

void ChordEditor::mergeSelected()
{
    if (selectedRow < 0 || engine.analysing)
        return;

    auto copy = engine.document();
    if (copy.mergeNext (selectedRow))
        engine.replace (copy, true);
}

void ChordEditor::editSelected()
{
    if (selectedRow < 0)
        return;

    applyLyrics();
    // The lyrics are put away before the focus call because a component that is not showing cannot
    // take keyboard focus.
    showLyrics (false);
    chordField.grabKeyboardFocus();
    chordField.selectAll();
}

void ChordEditor::chordMenu (int row)
{
    select (row);

    juce::PopupMenu menu;
    menu.addItem (1, utf8 ("编辑和弦"));
    menu.addItem (2, utf8 ("删除和弦（保留原时间）"));
    menu.addSeparator();
    menu.addItem (3, utf8 ("和弦对齐到拍"), BeatGrid::present (documentCopy));

    // The menu call returns at once and the choice comes later, when the editor may have been
    // closed; the safe pointer is null then.
    juce::Component::SafePointer<ChordEditor> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe] (int chosen)
                        {
                            if (safe == nullptr)
                                return;
                            // The actions work on selectedRow as it stands when the choice
                            // arrives. Dismissing the menu gives 0, which matches no branch.
                            if (chosen == 3)
                                safe->alignChordsToBeats();
                            else if (chosen == 2)
                                safe->deleteSelected();
                            else if (chosen == 1)
                                safe->editSelected();
                        });
}
