#include "EditorFixture.h"

#include <functional>

using namespace EditorTest;

namespace
{
    // Three joined spans C [0, 2], Am [2, 4], F [4, 6] on a 10 s song, no undo step.
    void installThreeSpans (Session& s)
    {
        s.setChords ({ { 0, 2, "C" }, { 2, 4, "Am" }, { 4, 6, "F" } });
    }

    struct DeleteCase
    {
        const char* what;
        std::function<void (ChordEditor&)> use;
    };
}

// Every way of deleting removes the selected span alone: its neighbours keep
// their times (a gap remains), the editor shows it at once, and one undo brings it back.
TEST (EditorDelete, EveryWayOfDeletingLeavesAGapThatOneUndoRestores)
{
    const DeleteCase cases[] = {
        { "the delete button", [] (ChordEditor& e) { e.select (1); e.deleteButton.onClick(); } },
        { "the Delete key", [] (ChordEditor& e) { e.select (1); EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))); } },
        { "the Backspace key", [] (ChordEditor& e) { e.select (1); EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey))); } },
        { "the table's delete key on another row", [] (ChordEditor& e) { e.select (0); e.deleteKeyPressed (1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s;
        s.open();
        s.loadSong (10.0);
        installThreeSpans (s);
        s.engine.setMessage ("-");
        const int revision = s.engine.revision.load();

        c.use (*s.editor);

        // No timer tick in between: the editor's copy is already the new document.
        const auto& chords = s.editor->documentCopy.chords;
        ASSERT_EQ (chords.size(), 2);
        EXPECT_EQ (chords[0].label, "C");
        EXPECT_DOUBLE_EQ (chords[0].end, 2.0);
        EXPECT_EQ (chords[1].label, "F");
        EXPECT_DOUBLE_EQ (chords[1].start, 4.0);
        EXPECT_FALSE (chords[0].edited || chords[1].edited);
        EXPECT_EQ (s.editor->seenRevision, s.engine.revision.load());
        EXPECT_GT (s.engine.revision.load(), revision);
        EXPECT_EQ (s.engine.message(), utf8 ("已删除和弦，原音频和时间保留；可撤销。"));
        EXPECT_EQ (s.editor->table.getNumRows(), 2);

        ASSERT_TRUE (s.engine.canUndo());
        s.engine.undo();
        s.tick();
        ASSERT_EQ (s.editor->documentCopy.chords.size(), 3);
        EXPECT_EQ (s.editor->documentCopy.chords[1].label, "Am");
        EXPECT_FALSE (s.engine.canUndo()) << "one delete is one undo step";
    }
}

// Nothing selected, or a job running: the document and the message stay as they are.
TEST (EditorDelete, RefusedWithoutASelectionAndWhileAJobRuns)
{
    Session s;
    s.open();
    s.loadSong (10.0);
    installThreeSpans (s);
    s.engine.setMessage ("-");
    const int revision = s.engine.revision.load();

    s.editor->selectedRow = -1;
    s.editor->deleteSelected();
    EXPECT_EQ (s.engine.document().chords.size(), 3);

    s.editor->select (1);
    s.engine.analysing = true;
    s.editor->deleteSelected();
    EXPECT_TRUE (s.editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    s.engine.analysing = false;
    EXPECT_EQ (s.engine.document().chords.size(), 3);

    // A selection left pointing past the end (the document shrank under it) deletes nothing.
    s.editor->selectedRow = 3;
    s.editor->deleteSelected();
    EXPECT_EQ (s.engine.document().chords.size(), 3);

    EXPECT_EQ (s.engine.revision.load(), revision);
    EXPECT_EQ (s.engine.message(), "-");
    EXPECT_FALSE (s.engine.canUndo());
}
