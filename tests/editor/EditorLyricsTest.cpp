#include "EditorFixture.h"
#include "../document/ExternalReader.h"
#include "../TestFileSystem.h"

using namespace EditorTest;

namespace
{
    // Puts the caret at the start of line `line` (0-based) of the lyrics field.
    void caretToLine (ChordEditor& e, int line)
    {
        const auto text = e.lyricsEditor.getText();
        int at = 0;
        for (int i = 0; i < line; ++i)
            at = text.indexOfChar (at, '\n') + 1;
        e.lyricsEditor.setCaretPosition (at + 1);
    }
}

// The button puts the playhead's time on the caret's line, replacing a mark
// that is there, and the lyrics reach the document at once.
TEST (EditorLyrics, MarkingALineTakesThePlayheadsTime)
{
    const char* lyrics = "[00:10.00]第一行\n第二行\n[00:40.00]第三行\n[intro]";
    struct Case { const char* what; int line; const char* after; };
    const Case cases[] = {
        { "re-times a marked line", 0, "[01:05.25]第一行\n第二行\n[00:40.00]第三行\n[intro]" },
        { "marks an untimed line", 1, "[00:10.00]第一行\n[01:05.25]第二行\n[00:40.00]第三行\n[intro]" },
        { "a bracket that is no mark is kept", 3, "[00:10.00]第一行\n第二行\n[00:40.00]第三行\n[01:05.25][intro]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s;
        s.open();
        s.loadSong (80.0, 4000.0);
        s.editor->showLyrics (true);
        s.editor->lyricsEditor.setText (utf8 (lyrics), juce::sendNotification);
        // The field's change notice comes through the message loop.
        ASSERT_TRUE (Session::pumpUntil ([&] { return s.editor->lyricsDirty; }));
        s.editor->applyLyrics();
        ASSERT_EQ (s.engine.document().lyrics.size(), 4);

        s.engine.seek (65.25);
        caretToLine (*s.editor, c.line);
        s.editor->markLyricButton.onClick();

        EXPECT_EQ (s.editor->lyricsEditor.getText(), utf8 (c.after));
        EXPECT_FALSE (s.editor->lyricsDirty) << "marking applies at once";
        EXPECT_EQ (s.engine.document().lyricText(), utf8 (c.after));
        EXPECT_EQ (s.engine.message(), utf8 ("歌词已修改，点击“保存歌词”写入本机。"));
    }
}

// Typed lyrics reach the document 700 ms after the last key, as one undo step.
TEST (EditorLyrics, TypingAppliesAfterAPauseAndUndoTakesItBack)
{
    Session s;
    s.open();
    s.loadSong (30.0);
    s.editor->showLyrics (true);
    s.editor->lyricsEditor.setText (utf8 ("[00:05.00]你好\n无时间的一行"), juce::sendNotification);
    Session::deliverPending();
    ASSERT_TRUE (s.editor->lyricsDirty);

    s.tick();
    EXPECT_TRUE (s.engine.document().lyrics.isEmpty()) << "not while the user is still typing";

    s.editor->lastLyricEdit -= 800.0;
    s.tick();
    const auto lyrics = s.engine.document().lyrics;
    ASSERT_EQ (lyrics.size(), 2);
    EXPECT_DOUBLE_EQ (lyrics[0].start, 5.0);
    EXPECT_LT (lyrics[1].start, 0.0);
    s.tick();
    ASSERT_EQ (s.editor->lyricCues.size(), 2u);
    EXPECT_TRUE (s.editor->lyricCues[1].untimed);

    s.editor->undoButton.onClick();
    s.tick();
    EXPECT_TRUE (s.engine.document().lyrics.isEmpty());

    // Title and author take at most 80 characters.
    s.editor->titleEditor.setText ({}, juce::dontSendNotification);
    s.editor->titleEditor.insertTextAtCaret (juce::String::repeatedString (utf8 ("歌"), 100));
    EXPECT_EQ (s.editor->titleEditor.getText().length(), 80);
}

// Imported lyrics replace the field and the document; a file that is not
// UTF-8 text changes nothing and says why.
TEST (EditorLyrics, ImportTakesLrcInItsEncodingAndRefusesWhatCannotBeRead)
{
    Session s;
    s.open();
    s.loadSong (120.0, 4000.0);
    s.editor->showLyrics (true);
    s.editor->lyricsEditor.setText (utf8 ("原来的歌词"), juce::sendNotification);
    ASSERT_TRUE (Session::pumpUntil ([&] { return s.editor->lyricsDirty; }));
    s.editor->applyLyrics();
    s.tick();
    const auto kept = s.engine.document();

    // UTF-16 with a lone surrogate cannot be decoded; the message names it.
    const auto broken = s.temp.folder.getChildFile ("broken.lrc");
    broken.replaceWithData ("\xff\xfe" "a\0\x3d\xd8" "b\0", 8);
    const auto binary = s.temp.folder.getChildFile ("cover.txt");
    binary.replaceWithData ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

    for (const auto& file : { broken, binary })
    {
        SCOPED_TRACE (file.getFileName());
        s.editor->importLyricsFrom (file);
        s.tick();
        EXPECT_TRUE (s.engine.message().startsWith (utf8 ("歌词导入失败："))) << s.engine.message();
        EXPECT_EQ (s.engine.message().contains ("UTF-16LE"), file == broken) << s.engine.message();
        EXPECT_EQ (s.engine.document(), kept);
        EXPECT_EQ (s.editor->lyricsEditor.getText(), utf8 ("原来的歌词"));
    }

    // GBK, as Chinese Windows saves it: read as the text it holds.
    const auto gbk = s.temp.folder.getChildFile ("gbk.lrc");
    gbk.replaceWithData ("[00:01.00]\xc4\xe3\xba\xc3", 14);
    s.editor->importLyricsFrom (gbk);
    s.tick();
    ASSERT_EQ (s.engine.document().lyrics.size(), 1);
    EXPECT_EQ (s.engine.document().lyrics[0], (LyricLine { 1.0, utf8 ("你好") }));
    s.engine.undo();
    EXPECT_EQ (s.engine.document(), kept);

    const auto lrc = s.temp.folder.getChildFile ("song.lrc");
    lrc.replaceWithText (utf8 ("[ti:夜曲]\n[ar:某人]\n[offset:-1000]\n[00:01.00][00:31.00]副歌\n[00:10.00]主歌\n"), false, false, "\n");
    s.editor->importLyricsFrom (lrc);
    s.tick();

    const auto doc = s.engine.document();
    EXPECT_EQ (doc.title, utf8 ("夜曲"));
    EXPECT_EQ (doc.artist, utf8 ("某人"));
    ASSERT_EQ (doc.lyrics.size(), 3);
    EXPECT_DOUBLE_EQ (doc.lyrics[0].start, 2.0);
    EXPECT_EQ (doc.lyrics[1].text, utf8 ("主歌"));
    EXPECT_DOUBLE_EQ (doc.lyrics[2].start, 32.0);
    EXPECT_EQ (s.editor->lyricsEditor.getText(), doc.lyricText());

    s.engine.undo();
    EXPECT_EQ (s.engine.document(), kept) << "an import is one undo step";
}

// "保存歌词" writes the song's draft and shows it for 3 s; a draft folder that
// cannot be made leaves the button asking to save, with the engine's reason.
TEST (EditorLyrics, SavingWritesTheDraftAndShowsTheBadge)
{
    // A home of its own: the draft folder below it is taken away and put
    // back, which no other test running meanwhile may see.
    TestFileSystem::TemporaryHome home;
    Session s;
    s.open();
    s.loadSong (30.0);
    s.editor->showLyrics (true);
    s.editor->lyricsEditor.setText (utf8 ("[00:01.00]要保存的歌词"), juce::sendNotification);
    ASSERT_TRUE (Session::pumpUntil ([&] { return s.editor->lyricsDirty; }));

    const auto folder = ChordProcessor::lyricDraftFolder();
    folder.deleteRecursively();
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    s.editor->saveLyricsButton.onClick();
    EXPECT_EQ (s.engine.message(), utf8 ("歌词保存失败：无法创建本机保存目录。"));
    EXPECT_EQ (s.editor->saveLyricsButton.getButtonText(), utf8 ("保存歌词 *"));
    EXPECT_TRUE (s.editor->lyricsUnsaved);
    EXPECT_EQ (s.engine.document().lyrics.size(), 1) << "the typed lyrics are applied before saving";
    folder.deleteFile();

    s.editor->saveLyricsButton.onClick();
    const auto draft = s.engine.lyricDraftFile();
    EXPECT_TRUE (draft.existsAsFile());
    const auto read = runReader ({ "xmllint", "--xpath", "string(/VORLA_CHORD_DOCUMENT/LYRIC/@text)", draft.getFullPathName() });
    EXPECT_EQ (read.exitCode, 0) << read.output;
    EXPECT_EQ (read.output.trim(), utf8 ("要保存的歌词"));
    EXPECT_EQ (s.editor->saveLyricsButton.getButtonText(), utf8 ("歌词已保存 ✓"));
    EXPECT_EQ (s.editor->saveLyricsButton.getTooltip(), draft.getFullPathName());
    EXPECT_EQ (s.editor->statusText(), utf8 ("歌词已保存到本机。分析存档可用“保存分析”另存。"));
    EXPECT_FALSE (s.editor->lyricsUnsaved);

    s.tick();
    EXPECT_EQ (s.editor->saveLyricsButton.getButtonText(), utf8 ("歌词已保存 ✓"));
    s.editor->savedBadgeUntil = juce::Time::getMillisecondCounterHiRes() - 1.0;
    s.tick();
    EXPECT_EQ (s.editor->saveLyricsButton.getButtonText(), utf8 ("保存歌词"));
    folder.deleteRecursively();
}
