/*
 * Saves songs as lyric drafts and checks the files from outside the engine. Each test first sets
 * up a temporary home, so that the draft folder lies inside it, then puts a song in with replace,
 * calls saveLyricDraft and looks at the file, the message and the song left in the engine. Content
 * is read with xmllint, so a mistake shared by the engine's own writer and reader would still
 * show. The draft's path depends on the song, so replace has to come before lyricDraftFile.
 */
#include "ProcessorTestAccess.h"
#include "../document/ExternalReader.h"

#include "../TestFileSystem.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    using TestFileSystem::TemporaryHome;
    using TestFileSystem::FileSizeLimit;

    // The second line has the time -1.0 and holds & and <, which the writer must escape for the
    // file to stay valid XML.
    ChordDocument song (const juce::String& source, double duration)
    {
        ChordDocument doc;
        doc.source = source;
        doc.duration = duration;
        doc.title = utf8 ("晴天");
        doc.lyrics.add ({ 1.25, utf8 ("故事的小黄花") });
        doc.lyrics.add ({ -1.0, "untimed & <odd>" });
        ChordSpan span;
        span.start = 0.0;
        span.end = duration;
        span.label = "G";
        doc.chords.add (span);
        return doc;
    }

    // A failed expression is reported with its output but does not end the test; the caller then
    // compares whatever came back. The trim drops the line end xmllint prints after a result, and
    // numbers arrive as text, such as "1".
    juce::String xpath (const juce::File& file, const char* expression)
    {
        const auto result = runReader ({ "xmllint", "--xpath", expression, file.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << expression << ": " << result.output;
        return result.output.trim();
    }

    struct ChangeListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Only changes flagged as non-parameter state count, so setting a parameter does not
            // disturb the number.
            nonParameterChanges += details.nonParameterStateChanged ? 1 : 0;
        }
        int nonParameterChanges = 0;
    };

    const juce::String writeFailed = utf8 ("歌词保存失败：无法写入本机文件，请检查磁盘空间。");
}

// One file per song: the hash of its audio path and its length to the
// millisecond, in lower-case hex, in the application-data folder.
TEST (LyricDraft, NamedByAudioPathAndDuration)
{
    TemporaryHome home;
    const auto folder = home.folder.getChildFile (".config/VORLA/Chord/LyricDrafts");
    EXPECT_EQ (ChordProcessor::lyricDraftFolder(), folder);

    // Each call builds its own processor, so equal names must come from the path and the length
    // and not from anything an instance remembers.
    const auto draftOf = [] (const juce::String& source, double duration)
    {
        ChordProcessor p;
        p.replace (song (source, duration), false);
        return p.lyricDraftFile();
    };

    struct Case { const char* source; double duration; const char* key; };
    // The key is the path, a bar and the seconds with three decimals: 12.5004 rounds to 12.500 and
    // shares the file of 12.5, while 12.501 gets its own. An empty path still makes a name.
    const Case cases[] = {
        { "/music/a.wav", 12.5, "/music/a.wav|12.500" },
        { "/music/a.wav", 12.5004, "/music/a.wav|12.500" },
        { "/music/a.wav", 12.501, "/music/a.wav|12.501" },
        { "/music/b.wav", 12.5, "/music/b.wav|12.500" },
        { "/音乐/晴天.flac", 269.0, "/音乐/晴天.flac|269.000" },
        { "", 0.3, "|0.300" },
    };

    for (const auto& c : cases)
    {
        const auto file = draftOf (utf8 (c.source), c.duration);
        EXPECT_EQ (file.getParentDirectory(), folder) << c.key;
        const auto name = file.getFileNameWithoutExtension();
        EXPECT_EQ (file.getFileExtension(), ".vchord");
        // The 64-bit hash is signed but its bits are printed as unsigned hex, so there is no minus
        // sign. Leading zeros are dropped, and a name can be shorter than 16 digits.
        EXPECT_EQ (name, juce::String::toHexString (utf8 (c.key).hashCode64())) << c.key;
        EXPECT_TRUE (name.containsOnly ("0123456789abcdef") && ! name.startsWith ("0")) << name;
    }

    EXPECT_EQ (draftOf ("/music/a.wav", 12.5), draftOf ("/music/a.wav", 12.5)) << "the same song shares its draft";
    EXPECT_NE (draftOf ("/music/a.wav", 12.5), draftOf ("/music/a.wav", 12.6)) << "another length is another song";
    EXPECT_NE (draftOf ("/music/a.wav", 12.5), draftOf ("/music/b.wav", 12.5));
}

// The draft is a full analysis file with the save time; an independent reader
// sees it. The export tempo in it is the current parameter, while the song in
// the engine is left as it was.
TEST (LyricDraft, WritesAnAnalysisFileWithSaveTimeAndReportsTheSessionSave)
{
    TemporaryHome home;
    ChordProcessor p;
    ChangeListener listener;
    p.addListener (&listener);

    int sessionSaves = 0;
    bool sessionOk = true;
    p.onSaveSession = [&] { ++sessionSaves; return sessionOk; };

    p.replace (song ("/music/a.wav", 12.5), true);
    p.setParameterValue ("bpm", 87.5f);
    // Taken after the parameter is set, so a difference found later comes from the save itself,
    // for example if it put the tempo 87.5 into the song as well as into the file.
    const auto before = p.document();
    const int revision = p.revision.load();
    const int nonParameterBefore = listener.nonParameterChanges;

    const auto start = juce::Time::getCurrentTime();
    ASSERT_TRUE (p.saveLyricDraft()) << p.message();
    const auto file = p.lyricDraftFile();
    ASSERT_TRUE (file.existsAsFile());

    EXPECT_EQ (xpath (file, "name(/*)"), "VORLA_CHORD_DOCUMENT");
    EXPECT_EQ (xpath (file, "string(/*/@bpm)"), "87.5");
    EXPECT_EQ (xpath (file, "string(/*/@duration)"), "12.5");
    EXPECT_EQ (xpath (file, "string(/*/@source)"), "/music/a.wav");
    EXPECT_EQ (xpath (file, "string(/*/LYRIC[1]/@text)"), utf8 ("故事的小黄花"));
    EXPECT_EQ (xpath (file, "string(/*/LYRIC[2]/@text)"), "untimed & <odd>");
    EXPECT_EQ (xpath (file, "count(/*/CHORD)"), "1");
    const auto savedAt = juce::Time::fromISO8601 (xpath (file, "string(/*/@savedAt)"));
    EXPECT_GE (savedAt.toMilliseconds(), start.toMilliseconds() - 1);
    EXPECT_LE (savedAt.toMilliseconds(), juce::Time::getCurrentTime().toMilliseconds() + 1);
    EXPECT_TRUE (xpath (file, "string(/*/@savedAt)").containsChar ('.')) << "milliseconds";

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With the CR LF pairs taken out, a line feed still found would be one without its CR.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";

    EXPECT_EQ (p.document(), before);
    EXPECT_EQ (p.revision.load(), revision);
    EXPECT_EQ (sessionSaves, 1);
    EXPECT_EQ (listener.nonParameterChanges, nonParameterBefore + 1);

    // The session could not be saved: the draft is there, the user is told.
    sessionOk = false;
    // With the old file gone, its presence afterwards proves that this save wrote it. A false
    // result therefore does not mean that no draft was written.
    file.deleteFile();
    EXPECT_FALSE (p.saveLyricDraft());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (p.message(), utf8 ("歌词已写入本机，但最近会话保存失败。"));
    // The listener is declared after the processor and is destroyed first, so it must be taken off
    // before the processor is left holding a dead pointer.
    p.removeListener (&listener);
}

// Drafts are only written: one changed on disk is overwritten by the next
// save and never becomes the song in the engine.
TEST (LyricDraft, IsNeverReadBack)
{
    TemporaryHome home;
    ChordProcessor p;
    p.replace (song ("/music/a.wav", 12.5), true);
    ASSERT_TRUE (p.saveLyricDraft());
    const auto file = p.lyricDraftFile();

    // Same path and length, so the altered file sits under this very song's name and is still
    // well-formed XML; only its words and its chord, E for G, differ.
    const auto foreign = song ("/music/a.wav", 12.5);
    auto changed = foreign.save();
    changed.getChild (0).setProperty ("text", "someone else's words", nullptr);
    changed.getChildWithName ("CHORD").setProperty ("label", "E", nullptr);
    ASSERT_TRUE (file.replaceWithText (changed.createXml()->toString()));

    const auto before = p.document();
    p.service();
    EXPECT_EQ (p.lyricDraftFile(), file);
    ASSERT_TRUE (p.saveLyricDraft());
    EXPECT_EQ (p.document(), before);
    EXPECT_EQ (xpath (file, "string(/*/LYRIC[1]/@text)"), utf8 ("故事的小黄花"));
    EXPECT_EQ (xpath (file, "string(/*/CHORD/@label)"), "G");
}

TEST (LyricDraft, FailuresAreReportedAndLoseNothing)
{
    TemporaryHome home;

    {
        ChordProcessor p;
        EXPECT_FALSE (p.saveLyricDraft());
        EXPECT_EQ (p.message(), utf8 ("请先导入音频，再保存歌词。"));
        // This has to be checked before any successful save in this home, since that would create
        // the folder.
        EXPECT_FALSE (ChordProcessor::lyricDraftFolder().exists()) << "nothing is created for nothing";
    }

    ChordProcessor p;
    p.replace (song ("/music/a.wav", 12.5), true);
    const auto draft = p.lyricDraftFile();

    // The folder cannot be made: a file stands where it would go.
    const auto chordFolder = home.folder.getChildFile (".config/VORLA/Chord");
    ASSERT_TRUE (chordFolder.getParentDirectory().createDirectory());
    ASSERT_TRUE (chordFolder.replaceWithText ("in the way"));
    EXPECT_FALSE (p.saveLyricDraft());
    EXPECT_EQ (p.message(), utf8 ("歌词保存失败：无法创建本机保存目录。"));
    EXPECT_EQ (chordFolder.loadFileAsString(), "in the way");
    ASSERT_TRUE (chordFolder.deleteFile());

    // The draft's own name is taken by a folder.
    ASSERT_TRUE (draft.createDirectory());
    // The file inside shows that the folder was not emptied or replaced to make way for the draft.
    ASSERT_TRUE (draft.getChildFile ("keep").replaceWithText ("kept"));
    EXPECT_FALSE (p.saveLyricDraft());
    EXPECT_EQ (p.message(), writeFailed);
    EXPECT_EQ (draft.getChildFile ("keep").loadFileAsString(), "kept");
    ASSERT_TRUE (draft.deleteRecursively());

    // The disk fills up while an earlier draft is being replaced: the earlier
    // one stays as it was, and no temporary file is left behind.
    ASSERT_TRUE (p.saveLyricDraft());
    juce::MemoryBlock earlier;
    draft.loadFileAsData (earlier);
    auto longer = p.document();
    // Twelve characters of three UTF-8 bytes each make at least 7200 bytes over 200 lines, far
    // beyond the 100 spare bytes allowed below. With the two lines already there the song has 202.
    for (int i = 0; i < 200; ++i)
        longer.lyrics.add ({ -1.0, utf8 ("很长的一行歌词，写满磁盘") });
    p.replace (longer, true);
    {
        // The limit lasts only for this block; the final save needs it lifted. The spare bytes let
        // a write begin but not finish.
        FileSizeLimit limit (earlier.getSize() + 100);
        EXPECT_FALSE (p.saveLyricDraft());
    }
    EXPECT_EQ (p.message(), writeFailed);
    juce::MemoryBlock after;
    draft.loadFileAsData (after);
    EXPECT_EQ (after, earlier);
    EXPECT_EQ (draft.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The count above leaves hidden files out, so a temporary file whose name starts with a dot
    // has to be looked for separately.
    EXPECT_EQ (draft.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);

    EXPECT_EQ (p.document(), longer) << "a failed save leaves the song as it is";
    ASSERT_TRUE (p.saveLyricDraft()) << "with room again the draft is written";
    EXPECT_EQ (xpath (draft, "count(/*/LYRIC)"), "202");
}
