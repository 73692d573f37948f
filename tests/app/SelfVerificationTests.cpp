/*
 * Pins down the helpers a verification run is built from: the demo song, the pass rules of the two
 * playback checks, the text report, the saved picture and the click on the lyrics button. Each
 * helper is called directly with fixed values in place of a live run. The limits are tried from
 * both sides, since a looser rule would let a stalled playback pass as good.
 */
#include "app/SelfVerification.h"

#include <gtest/gtest.h>

namespace
{
    // A juce::String made straight from char text expects ASCII, so the Chinese literals have to
    // go through fromUTF8 to compare correctly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Carries a title and a lyric line that the demo must drop, next to chords and a duration it
    // must keep. Each call builds a new document, so the expected side of a comparison is
    // untouched by demoDocument.
    ChordDocument analysedSong()
    {
        ChordDocument song;
        song.duration = 20.0;
        song.title = "C-Am-F-G-reference";
        song.lyrics.add ({ 3.0, "an old line" });
        song.chords.add ({ 0.0, 10.0, "C" });
        song.chords.add ({ 10.0, 20.0, "Am" });
        return song;
    }
}

TEST (SelfVerification, TheDemoSongKeepsItsChordsAndGetsTheDemoWordsInPlaceOfItsOwn)
{
    const auto audio = juce::File ("/songs/C-Am-F-G-reference.wav");
    const auto demo = SelfVerification::demoDocument (analysedSong(), audio);

    EXPECT_EQ (demo.chords, analysedSong().chords);
    EXPECT_EQ (demo.duration, 20.0);
    EXPECT_EQ (demo.source, "/songs/C-Am-F-G-reference.wav");
    EXPECT_EQ (demo.title, utf8 ("VORLA 和弦与歌词示例"));
    EXPECT_EQ (demo.artist, utf8 ("中文排版 / 音频练习"));

    // Four timed lines, the untimed heading, the empty line the last line
    // break leaves, then the 22 numbered practice notes.
    ASSERT_EQ (demo.lyrics.size(), 28);
    const LyricLine opening[] = {
        { 0.0, utf8 ("从声音出发，记录每一次灵感") },
        { 4.0, utf8 ("让旋律成为可以继续制作的作品") },
        { 8.0, utf8 ("跟随原曲，试听并校对和弦") },
        { 12.0, utf8 ("把音乐带回自己的现场") },
        { -1.0, utf8 ("以下为未标记时间的歌词与练习备注。") },
        { -1.0, "" },
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (demo.lyrics[i], opening[i]) << "line " << i;
    // Continues after the six opening lines: note 1 is at index 6 and note 22 at index 27, the
    // last of the 28. A start of -1.0 marks a line without a time.
    for (int n = 1; n <= 22; ++n)
        EXPECT_EQ (demo.lyrics[5 + n], (LyricLine { -1.0, utf8 ("练习备注：放慢脚步，听清和声变化，再记录自己的演奏。") + juce::String (n) }));
}

TEST (SelfVerification, TheFirstCheckNeedsSoundMovementFollowingAndFrames)
{
    using SelfVerification::PhaseOne;
    const PhaseOne good { 8.51, 0.000001, 36, 21 };
    EXPECT_TRUE (SelfVerification::phaseOnePassed (good, 8.0));

    struct Case { const char* what; PhaseOne seen; };
    // Each case spoils one value of the good reading and keeps the other three, so a failure names
    // the rule that was lost. 8.5 is exactly 0.5 past 8.0, which shows that the advance must be
    // greater than half a second.
    const Case failing[] = {
        { "20 audio blocks", { 8.51, 0.000001, 36, 20 } },
        { "the playhead only half a second on", { 8.5, 0.000001, 36, 21 } },
        { "a view that stayed at the song's start", { 8.51, 0.0, 36, 21 } },
        { "35 frames", { 8.51, 0.000001, 35, 21 } },
    };
    for (const auto& c : failing)
        EXPECT_FALSE (SelfVerification::phaseOnePassed (c.seen, 8.0)) << c.what;
}

TEST (SelfVerification, TheSecondCheckNeedsThePlayheadPlayingInsideTheLoop)
{
    for (double inside : { 8.0, 9.6, 10.049 })
    {
        EXPECT_TRUE (SelfVerification::phaseTwoPassed (inside, true)) << inside;
        EXPECT_FALSE (SelfVerification::phaseTwoPassed (inside, false)) << inside << ", stopped";
    }
    // The lower end belongs to the loop and the upper limit does not: 8.0 and 10.049 pass, 7.999
    // and 10.05 fail.
    for (double outside : { 7.999, 10.05, 11.2, 0.0 })
        EXPECT_FALSE (SelfVerification::phaseTwoPassed (outside, true)) << outside;
}

TEST (SelfVerification, TheReportLinesComeInOrderWithCrLfAndFixedDecimals)
{
    // Decimals are rounded, not cut: 9.3925 prints as 9.393 and 0.1166 as 0.117.
    const auto lines = SelfVerification::phaseOneLine ({ 9.80349, 8.9170214, 178, 171 })
                     + SelfVerification::phaseTwoLine (9.3925, 355);
    EXPECT_EQ (SelfVerification::reportText (true, lines, 353, 355, 0.1166),
               "PASS\r\n"
               "Phase 1: position=9.803 viewStart=8.917021 frames=178 callbacks=171\r\n"
               "Phase 2: position=9.393 frames=355\r\n"
               "Audio callback blocks: 353\r\n"
               "Playback + precise follow + A/B loop + display frames: 355 / max animation work ms: 0.117\r\n");

    EXPECT_TRUE (SelfVerification::reportText (false, {}, 0, 0, 0).startsWith ("FAIL\r\nAudio callback blocks: 0\r\n"));
}

TEST (SelfVerification, ThePictureIsDrawnAtItsScaleAndReplacesAnOlderOne)
{
    juce::TemporaryFile temporary (".png");
    const auto file = temporary.getFile();
    // JUCE's file stream appends to a file that exists, so a save that kept this text would leave
    // it ahead of the image data and the load below would fail.
    ASSERT_TRUE (file.replaceWithText ("an older picture"));

    struct Red : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    } red;
    red.setSize (100, 50);

    ASSERT_TRUE (SelfVerification::savePicture (red, file, 1.4f));
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 140);
    EXPECT_EQ (image.getHeight(), 70);
    // The middle of the 140 x 70 image; PNG is lossless, so full red comes back as exactly 255.
    EXPECT_EQ (image.getPixelAt (70, 35).getRed(), 255);

    EXPECT_FALSE (SelfVerification::savePicture (red, juce::File ("/nonexistent-folder/picture.png"), 1.0f));
}

TEST (SelfVerification, OnlyTheEditorsOwnLyricsButtonsAreClicked)
{
    juce::Component editor, panel;
    juce::TextButton lyrics (utf8 ("歌词编辑")), chords (utf8 ("和弦列表")), nested (utf8 ("歌词编辑"));
    int lyricsClicks = 0, otherClicks = 0;
    lyrics.onClick = [&] { ++lyricsClicks; };
    chords.onClick = [&] { ++otherClicks; };
    nested.onClick = [&] { ++otherClicks; };

    // addChildComponent leaves the buttons hidden, so finding one must not depend on its being
    // visible. The nested button has the wanted text but sits one level down, inside the panel.
    editor.addChildComponent (lyrics);
    editor.addChildComponent (chords);
    editor.addChildComponent (panel);
    panel.addChildComponent (nested);

    // No messages are pumped before the counts are read, so onClick must have run by the time this
    // call returns.
    EXPECT_EQ (SelfVerification::showLyricsPanel (editor), 1);
    EXPECT_EQ (lyricsClicks, 1);
    EXPECT_EQ (otherClicks, 0);
}
