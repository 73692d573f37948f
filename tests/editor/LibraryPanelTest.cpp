#include "EditorFixture.h"

using namespace EditorTest;

namespace
{
    juce::Image rowPicture (ChordLibrary& panel, int row, int width = 320)
    {
        juce::Image image (juce::Image::ARGB, width, 54, true);
        juce::Graphics g (image);
        panel.paintListBoxItem (row, g, width, 54, false);
        return image;
    }

    // A click on a row of the panel's list.
    juce::MouseEvent click (ChordLibrary& panel)
    {
        return mouse (panel.list, { 20.0f, 60.0f }, { 20.0f, 60.0f });
    }

    // Share of the pixels in a rectangle that are the accent red.
    double redShare (const juce::Image& image, juce::Rectangle<int> area)
    {
        int red = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                red += (c.getRed() > 150 && c.getGreen() < 120 && c.getBlue() < 100) ? 1 : 0;
            }
        return (double) red / area.getWidth() / area.getHeight();
    }
}

TEST (LibraryPanel, EmptyListAndBatchButton)
{
    Session s;
    s.open();
    s.tick();
    auto& panel = s.editor->library;
    EXPECT_EQ (panel.getNumRows(), 0);
    EXPECT_EQ (panel.batchButton.getButtonText(), utf8 ("批量分析 (0)"));
    EXPECT_FALSE (panel.batchButton.isEnabled());
    EXPECT_EQ (panel.batchButton.getBounds(), juce::Rectangle<int> (panel.getWidth() - 148, 0, 148, 26));
    EXPECT_EQ (panel.list.getRowHeight(), 54);

    // Three songs, the second corrected: two wait for the batch.
    for (int i = 0; i < 3; ++i)
        s.loadSong (4.0);
    ASSERT_TRUE (s.engine.selectTrack (s.engine.library()[1].id, false));
    auto doc = s.engine.document();
    doc.chords.getReference (0).edited = true;
    doc.title = utf8 ("第二首");
    s.engine.replace (doc, true);
    s.tick();
    EXPECT_EQ (panel.getNumRows(), 3);
    EXPECT_EQ (panel.list.getSelectedRow(), 1) << "the active song is selected";
    EXPECT_EQ (panel.batchButton.getButtonText(), utf8 ("批量分析 (2)"));
    EXPECT_TRUE (panel.batchButton.isEnabled());

    // During a batch the button says so and clicks on rows are ignored.
    s.engine.batchRunning = true;
    panel.refresh();
    EXPECT_EQ (panel.batchButton.getButtonText(), utf8 ("批量处理中"));
    EXPECT_FALSE (panel.batchButton.isEnabled());
    const auto active = s.engine.activeTrackId();
    panel.listBoxItemClicked (0, click (panel));
    EXPECT_EQ (s.engine.activeTrackId(), active);
    s.engine.batchRunning = false;
}

// A click switches songs, after the lyrics being typed went into the song being left.
TEST (LibraryPanel, ClickSwitchesSongsKeepingTypedLyrics)
{
    Session s;
    s.open();
    s.loadSong (4.0);
    s.loadSong (5.0);
    auto& panel = s.editor->library;
    s.tick();
    ASSERT_EQ (panel.list.getSelectedRow(), 1);

    s.editor->lyricsEditor.setText (utf8 ("[00:01.00]第二首的歌词"), juce::sendNotification);
    ASSERT_TRUE (Session::pumpUntil ([&] { return s.editor->lyricsDirty; }));
    panel.listBoxItemClicked (0, click (panel));
    EXPECT_EQ (s.engine.activeTrackId(), s.engine.library()[0].id);
    EXPECT_DOUBLE_EQ (s.editor->documentCopy.duration, 4.0) << "the editor shows the song switched to";
    EXPECT_EQ (s.engine.library()[1].document.lyrics.size(), 1) << "the song left keeps what was typed";
    EXPECT_EQ (panel.list.getSelectedRow(), 0);
}

// Rows: the title or the file name, the info line, and the overview waveform.
TEST (LibraryPanel, RowsShowTitleInfoAndWaveform)
{
    Session s;
    s.open();
    s.loadSong (75.5);
    s.loadSong (4.0);
    s.tick();
    auto& panel = s.editor->library;
    ASSERT_EQ (panel.getNumRows(), 2);

    // Song 1 has no chords to estimate a key from, and no title.
    EXPECT_EQ (panel.infoLine (panel.tracks[0]), utf8 ("待分析 · — · 01:15.50"));

    auto doc = s.engine.document();
    doc.keyOverride = "Am";
    doc.title = utf8 ("标题");
    s.engine.replace (doc, true);
    s.tick();
    EXPECT_EQ (panel.infoLine (panel.tracks[1]), utf8 ("待分析 · ≈Am · 00:04.00"));

    // No peaks: the other song shows no waveform, the active one its
    // thumbnail (read in the background).
    ASSERT_TRUE (Session::pumpUntil ([&] { return s.editor->thumbnail.isFullyLoaded(); }));
    const juce::Rectangle<int> wave (7, 35, 306, 17);
    EXPECT_EQ (redShare (rowPicture (panel, 0), wave), 0.0);
    EXPECT_GT (redShare (rowPicture (panel, 1), wave), 0.02);

    // Peaks of full height draw a band 16 pixels high across the row.
    panel.tracks[0].peaks.assign (1200, 1.0f);
    const auto full = rowPicture (panel, 0);
    EXPECT_GT (redShare (full, { 8, 36, 300, 14 }), 0.95);
    EXPECT_EQ (redShare (full, { 8, 53, 300, 1 }), 0.0);
    panel.tracks[0].peaks.assign (1200, 0.0f);
    EXPECT_LT (redShare (rowPicture (panel, 0), { 8, 36, 300, 14 }), 0.1);
}
