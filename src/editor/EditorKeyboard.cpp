/*
 * Sends key presses to deleting, playback, seeking and tempo tapping, and offers what is left to
 * practiceKey. A false return lets JUCE pass the key on.
 */
#include "editor/ChordEditor.h"

bool ChordEditor::keyPressed (const juce::KeyPress& key)
{
    // Typing in a field must never start playback or delete a chord.
    for (auto* typing : { &startField, &endField, &gridOffsetField, &lyricsEditor, &chordField, &titleEditor,
                          &artistEditor })
        if (typing->hasKeyboardFocus (true))
            return false;

    // Arrows move by 5 s, or by 1 s with Shift, so Shift+Left calls seekBy (-1.0). T counts as a
    // tap only with no modifier held.
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        deleteSelected();
    else if (code == juce::KeyPress::spaceKey)
        togglePreview();
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        seekBy ((code == juce::KeyPress::leftKey ? -1.0 : 1.0) * (key.getModifiers().isShiftDown() ? 1.0 : 5.0));
    else if (code == juce::KeyPress::homeKey)
        seekTo (0.0);
    else if ((code == 'T' || code == 't') && ! key.getModifiers().isAnyModifierKeyDown())
        tapTempo();
    else if (practiceKey (key))
        return true;
    else
        return false;

    return true;
}
