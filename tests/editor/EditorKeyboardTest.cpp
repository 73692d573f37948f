/*
 * Sends keys to the editor with the focus on different controls and checks what they do to
 * playback. A table of cases pairs a focused control and a key with the expected preview state and
 * playhead position, and one test runs each row in a session of its own. A second test calls the
 * key handler and the back button directly to check the limits at both ends of the song. The rule
 * under test is that text fields keep their keys, while the editor itself and the chord list leave
 * them to playback.
 */
#include "EditorFixture.h"

using namespace EditorTest;

namespace
{
    enum class Focus { editor, chordField, startField, lyricsEditor, titleEditor, table };

    // The editor itself is the fallthrough result. There is no default label, so a compiler can
    // warn when a new Focus value is not handled here.
    juce::Component& target (ChordEditor& e, Focus f)
    {
        switch (f)
        {
            case Focus::chordField: return e.chordField;
            case Focus::startField: return e.startField;
            case Focus::lyricsEditor: return e.lyricsEditor;
            case Focus::titleEditor: return e.titleEditor;
            case Focus::table: return e.table;
            case Focus::editor: break;
        }
        return e;
    }

    struct KeyCase
    {
        const char* what;
        Focus focus;
        juce::KeyPress key;
        bool plays;          // Space started the preview
        double position;     // where the playhead is afterwards (it starts at 10 s)
    };

    // The space character is given as well as the key code, because a text field inserts the
    // character. The arrow and Home keys carry none.
    const juce::KeyPress space { juce::KeyPress::spaceKey, {}, ' ' };
    const juce::KeyPress left { juce::KeyPress::leftKey };
    const juce::KeyPress right { juce::KeyPress::rightKey };
    const juce::KeyPress shiftLeft { juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0 };
    const juce::KeyPress shiftRight { juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0 };
    const juce::KeyPress home { juce::KeyPress::homeKey };

    // The rows copy the key constants above, which must stay defined first: within one file such
    // objects are initialised from top to bottom.
    const KeyCase keyCases[] = {
        { "Space plays", Focus::editor, space, true, 10.0 },
        { "Left goes back 5 s", Focus::editor, left, false, 5.0 },
        { "Right goes on 5 s", Focus::editor, right, false, 15.0 },
        { "Shift+Left goes back 1 s", Focus::editor, shiftLeft, false, 9.0 },
        { "Shift+Right goes on 1 s", Focus::editor, shiftRight, false, 11.0 },
        { "Home goes to the start", Focus::editor, home, false, 0.0 },
        { "Space in the chord field types", Focus::chordField, space, false, 10.0 },
        { "Left in the chord field moves the caret", Focus::chordField, left, false, 10.0 },
        { "Right in the start field moves the caret", Focus::startField, right, false, 10.0 },
        { "Space in the lyrics types", Focus::lyricsEditor, space, false, 10.0 },
        { "Home in the title moves the caret", Focus::titleEditor, home, false, 10.0 },
        { "Space with the chord list focused plays", Focus::table, space, true, 10.0 },
        { "Right with the chord list focused seeks", Focus::table, right, false, 15.0 },
    };
}

TEST (EditorKeyboard, KeysActOnPlaybackUnlessAFieldHasFocus)
{
    for (const auto& c : keyCases)
    {
        SCOPED_TRACE (c.what);

        // A new session for each row keeps typed text, focus and playhead position from leaking
        // into the next.
        Session s;
        s.open();
        s.loadSong (20.0);
        ASSERT_TRUE (s.showInFocusedWindow());
        // The middle of the 20 s song leaves room for a 5 s jump either way, so no expected arrow
        // result is blurred by a limit.
        s.engine.seek (10.0);
        ASSERT_DOUBLE_EQ (s.engine.position.load(), 10.0);

        // These two fields belong to the lyrics panel and must be showing before they can take the
        // focus.
        if (c.focus == Focus::lyricsEditor || c.focus == Focus::titleEditor)
            s.editor->showLyrics (true);
        target (*s.editor, c.focus).grabKeyboardFocus();
        ASSERT_TRUE (Session::pumpUntil ([&] { return target (*s.editor, c.focus).hasKeyboardFocus (false); }));
        Session::deliverPending();
        const auto before = s.editor->chordField.getText() + s.editor->lyricsEditor.getText();

        s.press (c.key);

        EXPECT_EQ (s.engine.previewing.load(), c.plays);
        EXPECT_NEAR (s.engine.position.load(), c.position, 1e-9);
        const auto after = s.editor->chordField.getText() + s.editor->lyricsEditor.getText();
        // The chord text comes first in the joined string, so a space typed there ends up last
        // only while the lyrics field is empty.
        if (c.key == space && (c.focus == Focus::chordField || c.focus == Focus::lyricsEditor))
        {
            EXPECT_EQ (after, before + " ");
        }

        // A key that reaches the editor while a field has the focus (one the
        // field did not take) is passed on, not acted on.
        if (c.focus != Focus::editor && c.focus != Focus::table)
        {
            EXPECT_FALSE (s.editor->keyPressed (c.key));
            // Delete is tried in every field too, since a field needs it for editing its text.
            EXPECT_FALSE (s.editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
            EXPECT_FALSE (s.engine.previewing.load());
            EXPECT_NEAR (s.engine.position.load(), c.position, 1e-9);
        }
        // The Space rows leave the preview running, so it is stopped before the session goes away.
        s.engine.preview (false);
    }
}

// Seeking past either end is left to the engine, which keeps the playhead in the song.
TEST (EditorKeyboard, ArrowsAtTheEndsStayInTheSong)
{
    Session s;
    s.open();
    s.loadSong (20.0);
    s.engine.seek (0.0);
    // The key counts as handled even though the playhead cannot move any further back.
    EXPECT_TRUE (s.editor->keyPressed (left));
    EXPECT_DOUBLE_EQ (s.engine.position.load(), 0.0);
    s.engine.seek (18.0);
    // 18 + 5 = 23 s lies past the end, so the playhead stops at 20 s.
    EXPECT_TRUE (s.editor->keyPressed (right));
    EXPECT_DOUBLE_EQ (s.engine.position.load(), 20.0);

    // The buttons clamp themselves.
    s.editor->backButton.onClick();
    // The step starts from the 20 s the Right key left behind: 20 - 5 = 15.
    EXPECT_DOUBLE_EQ (s.engine.position.load(), 15.0);
    s.engine.seek (1.0);
    // 1 - 5 would be -4 s, which has to come out as 0.
    s.editor->backButton.onClick();
    EXPECT_DOUBLE_EQ (s.engine.position.load(), 0.0);

    // Keys the editor has no use for are passed on.
    EXPECT_FALSE (s.editor->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (s.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}
