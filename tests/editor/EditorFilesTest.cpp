#include "EditorFixture.h"
#include "document/DocumentFile.h"
#include "../document/ExternalReader.h"

using namespace EditorTest;

namespace
{
    // An analysis of `song` (0.0 .. 4.0 "Am") with the given source text and duration.
    juce::File writeAnalysis (const juce::File& file, const juce::String& source, const char* duration = "8.0")
    {
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VORLA_CHORD_DOCUMENT duration=\"" + juce::String (duration)
                              + "\" bpm=\"96.0\" displayTranspose=\"2\" capoFret=\"3\" source=\"" + source + "\">\n"
                              "  <CHORD start=\"0.0\" end=\"4.0\" label=\"Am\"/>\n</VORLA_CHORD_DOCUMENT>\n");
        return file;
    }
}

// Opening analysis files: each row a file and what the engine holds after.
TEST (EditorFiles, OpeningAnalysisFiles)
{
    struct Case { const char* what; const char* name; const char* source; const char* duration; const char* message; bool opens, audio; };
    const Case cases[] = {
        { "relative source beside it", "beside.vchord", "take.wav", "8.0", "分析与校对已载入。", true, true },
        { "absolute source that is gone", "gone.vchord", "/nonexistent/vorla/take.wav", "8.0", "分析与校对已载入。", true, false },
        { "no duration", "zero.vchord", "take.wav", "0", "分析文件无效。", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s;
        s.open();
        TestAudio::write (s.temp.folder.getChildFile ("take.wav"), 8000.0, 8000 * 8, 1, tone);
        const auto file = writeAnalysis (s.temp.folder.getChildFile (c.name), c.source, c.duration);

        s.editor->open (file);
        s.tick();
        EXPECT_EQ (s.engine.message(), utf8 (c.message));
        const auto doc = s.engine.document();
        EXPECT_EQ (doc.chords.size() == 1 && doc.chords[0].label == "Am", c.opens);
        if (! c.opens)
            continue;
        EXPECT_FLOAT_EQ (s.engine.parameterValue ("bpm"), 96.0f);
        EXPECT_FLOAT_EQ (s.engine.parameterValue ("transpose"), 2.0f);
        EXPECT_FLOAT_EQ (s.engine.parameterValue ("capo"), 3.0f);
        EXPECT_EQ (s.editor->thumbnail.getTotalLength() > 7.9, c.audio);
        if (c.audio)
            EXPECT_EQ (doc.source, s.temp.folder.getChildFile ("take.wav").getFullPathName());
    }

    // Not XML, and an analysis opened while a job runs: nothing changes.
    Session s;
    s.open();
    s.loadSong (6.0);
    const auto before = s.engine.document();
    const auto junk = s.temp.folder.getChildFile ("junk.vchord");
    junk.replaceWithText ("this is not XML");
    s.editor->open (junk);
    EXPECT_EQ (s.engine.message(), utf8 ("分析文件无法读取。"));
    EXPECT_EQ (s.engine.document(), before);

    s.engine.analysing = true;
    s.editor->open (writeAnalysis (s.temp.folder.getChildFile ("during.vchord"), "x.wav"));
    EXPECT_EQ (s.engine.message(), utf8 ("请先停止捕获或等待分析完成。"));
    EXPECT_EQ (s.engine.document(), before);
    s.engine.analysing = false;
}

// Saving copies the audio beside the analysis under a free name and names it
// without a folder; the pair opens again with its audio after a move.
TEST (EditorFiles, SavingCopiesTheAudioAndThePairMovesTogether)
{
    Session s;
    s.open();
    s.loadSong (6.0);
    s.engine.setParameterValue ("capo", 2.0f);
    const auto folder = s.temp.folder.getChildFile ("saved");
    folder.createDirectory();
    const auto target = folder.getChildFile ("Song.vchord");

    ASSERT_TRUE (s.editor->saveProjectTo (target));
    EXPECT_EQ (s.engine.message(), utf8 ("分析已保存；分享时请同时携带旁边的音频文件。"));
    EXPECT_TRUE (folder.getChildFile ("Song-audio.wav").existsAsFile());

    ASSERT_TRUE (s.editor->saveProjectTo (target));
    EXPECT_TRUE (folder.getChildFile ("Song-audio (2).wav").existsAsFile()) << "the first copy is not overwritten";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE (text.startsWith ("\xef\xbb\xbf")) << "no byte-order mark";
    EXPECT_EQ (text.removeCharacters ("\r").length(), text.length() - text.retainCharacters ("\n").length())
        << "every line ends with CR LF";
    const auto saved = DocumentFile::read (target);
    ASSERT_EQ (saved.outcome, DocumentFile::Outcome::ok);
    EXPECT_EQ (saved.document.capoFret, 2);
    EXPECT_TRUE (text.contains ("source=\"Song-audio (2).wav\""));

    // Moved together to another folder, the pair still finds its audio.
    const auto moved = s.temp.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (folder.moveFileTo (moved));
    s.editor->open (moved.getChildFile ("Song.vchord"));
    s.tick();
    EXPECT_EQ (s.engine.document().source, moved.getChildFile ("Song-audio (2).wav").getFullPathName());
    EXPECT_GT (s.editor->thumbnail.getTotalLength(), 5.9);
}

// A copy that fails writes no analysis; a write that fails says so and
// leaves what was there.
TEST (EditorFiles, FailedSavesLeaveNothingHalfWritten)
{
    Session s;
    s.open();
    s.loadSong (6.0);

    const auto noFolder = s.temp.folder.getChildFile ("missing/Song.vchord");
    EXPECT_FALSE (s.editor->saveProjectTo (noFolder));
    EXPECT_EQ (s.engine.message(), utf8 ("源音频拷贝失败，未保存分析。"));
    EXPECT_FALSE (noFolder.exists());

    // The target's name is taken by a folder: the audio copy succeeds, the analysis cannot be written.
    const auto blocked = s.temp.folder.getChildFile ("Blocked.vchord");
    blocked.createDirectory();
    EXPECT_FALSE (s.editor->saveProjectTo (blocked));
    EXPECT_TRUE (s.engine.message().startsWith (utf8 ("分析保存失败："))) << s.engine.message();
    EXPECT_TRUE (blocked.isDirectory());

    // Without source audio only the analysis is written.
    s.engine.clearReference();
    auto doc = s.engine.document();
    doc.source = "/nonexistent/vorla/take.wav";
    s.engine.replace (doc, false);
    const auto lone = s.temp.folder.getChildFile ("Lone.vchord");
    EXPECT_TRUE (s.editor->saveProjectTo (lone));
    EXPECT_EQ (DocumentFile::read (lone).document.source, "/nonexistent/vorla/take.wav");
    EXPECT_EQ (s.temp.folder.findChildFiles (juce::File::findFiles, false, "Lone-audio*").size(), 0);
}

// A jitter under 6 pixels is no drag; a real drag writes the MIDI file and
// starts one external drag per press.
TEST (EditorFiles, DragOutStartsOneDragPerPress)
{
    Session s;
    s.open();
    ASSERT_TRUE (s.showOnDesktop());
    s.loadSong (6.0);
    auto doc = s.engine.document();
    doc.chords.getReference (0).label = "C";
    s.engine.replace (doc, false);
    s.tick();

    auto& button = s.editor->dragButton;
    const juce::Point<float> down (10.0f, 10.0f);
    button.mouseDown (mouse (button, down, down));
    button.mouseDrag (mouse (button, { 14.0f, 13.0f }, down));
    EXPECT_FALSE (button.dragStarted);
    EXPECT_EQ (button.dragsStarted, 0);

    button.mouseDrag (mouse (button, { 20.0f, 10.0f }, down));
    button.mouseDrag (mouse (button, { 40.0f, 10.0f }, down));
    EXPECT_TRUE (button.dragStarted);
    EXPECT_EQ (button.dragsStarted, 1);
    EXPECT_TRUE (button.draggedFile.existsAsFile());
    EXPECT_EQ (button.draggedFile.getParentDirectory(), ChordProcessor::cacheFolder());
    Session::deliverPending();

    button.mouseDown (mouse (button, down, down));
    EXPECT_FALSE (button.dragStarted) << "a new press may drag again";
}

// The chart PDF carries the song as the player plays it; a folder that
// cannot take it gives the chart's message.
TEST (EditorFiles, ChartPdfExport)
{
    Session s;
    s.open();
    s.loadSong (8.0);
    auto doc = s.engine.document();
    doc.title = utf8 ("夜空中最亮的星");
    doc.chords.getReference (0).label = "D";
    doc.lyrics = ChordDocument::parseLyrics (utf8 ("[00:01.00]每当我找不到存在的意义"), doc.duration);
    s.engine.replace (doc, true);
    s.engine.setParameterValue ("capo", 2.0f);

    const auto pdf = s.temp.folder.getChildFile ("chart.pdf");
    ASSERT_TRUE (s.editor->exportPdfTo (pdf));
    EXPECT_EQ (s.engine.message(), utf8 ("PDF和弦谱已导出：chart.pdf"));
    const auto text = runReader ({ "pdftotext", "-enc", "UTF-8", pdf.getFullPathName(), "-" });
    ASSERT_EQ (text.exitCode, 0) << text.output;
    EXPECT_TRUE (text.output.contains (utf8 ("夜空中最亮的星"))) << text.output;
    EXPECT_TRUE (text.output.contains (utf8 ("每当我找不到存在的意义"))) << text.output;
    EXPECT_TRUE (text.output.contains ("Capo 2")) << text.output;
    // D played with the capo on the second fret is the C shape.
    EXPECT_TRUE (text.output.contains ("\nC\n")) << text.output;

    EXPECT_FALSE (s.editor->exportPdfTo (s.temp.folder.getChildFile ("missing/chart.pdf")));
    EXPECT_EQ (s.engine.message(), utf8 ("无法创建PDF，请检查目录写权限。"));
}

// A drop of two songs and an analysis: the analysis opens at once, the two
// songs join the music list in drop order, and the first of them is current.
TEST (EditorFiles, DroppedAudioJoinsTheMusicListAfterTheAnalysisOpens)
{
    Session s;
    s.open();
    const auto take = TestAudio::write (s.temp.folder.getChildFile ("take.wav"), 8000.0, 8000 * 8, 1, tone);
    const auto one = TestAudio::write (s.temp.folder.getChildFile ("one.wav"), 8000.0, 8000 * 3, 1, tone);
    const auto two = TestAudio::write (s.temp.folder.getChildFile ("two.wav"), 8000.0, 8000 * 4, 1, tone);
    const auto analysis = writeAnalysis (s.temp.folder.getChildFile ("take.vchord"), "take.wav");

    s.editor->filesDropped ({ one.getFullPathName(), analysis.getFullPathName(), two.getFullPathName() }, 0, 0);
    s.tick();

    const auto tracks = s.engine.library();
    ASSERT_EQ (tracks.size(), 3u);
    EXPECT_EQ (tracks[0].document.source, take.getFullPathName());
    EXPECT_EQ (tracks[0].document.chords[0].label, "Am") << "the analysis kept its chords in the list";
    EXPECT_EQ (tracks[1].document.source, one.getFullPathName());
    EXPECT_EQ (tracks[2].document.source, two.getFullPathName());
    EXPECT_EQ (s.engine.activeTrackId(), tracks[1].id);
    EXPECT_EQ (s.engine.message(), utf8 ("音乐列表：2 首已导入，0 首失败；可逐首或批量分析。"));
    EXPECT_DOUBLE_EQ (s.editor->documentCopy.duration, 3.0);
}
