/*
 * Checks how seek, practice range and preview requests are limited and reported, by reading the
 * processor's published state without rendering a single audio block. Each test prepares a
 * processor, loads a silent mono WAV from a temporary folder, makes requests and compares
 * position, loop range or flags. Where service() is called, it comes after the request and before
 * the state is read again.
 */
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("vorla-playback");
    };
}

TEST (PlaybackRequests, SeekAndPracticeRangeAreLimitedToTheSong)
{
    // Declared before the processor so that it is destroyed after it: the folder goes only once
    // nothing can hold song.wav open.
    TempFolder temp;
    ChordProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto file = TestAudio::write (temp.folder.getChildFile ("song.wav"), 4000.0, 4000 * 200, 1,
                                        [] (double) { return 0.0f; });
    ASSERT_TRUE (p.loadAudio (file));

    struct Seek { double to, position; };
    // The song is 800000 frames at 4000 Hz, so 500 s is limited to 200 s; NaN has to land on 0.
    // One file frame, 0.25 ms, is the tolerance.
    for (const auto& c : { Seek { 12.5, 12.5 }, Seek { -3.0, 0.0 }, Seek { 500.0, 200.0 }, Seek { std::nan (""), 0.0 } })
    {
        p.seek (c.to);
        EXPECT_NEAR (p.position.load(), c.position, 1.0 / 4000.0) << c.to;
    }

    struct Practice { double start, end; bool enabled; double wantStart, wantEnd; bool on; };
    const Practice cases[] = {
        { 30.0, 10.0, true, 10.0, 30.0, true },       // ends given in either order
        { -5.0, 500.0, true, 0.0, 200.0, true },      // limited to the song
        { 10.0, 10.04, true, 10.0, 10.04, false },    // 50 ms or less is no loop
        { 4.0, 10.0, false, 4.0, 10.0, false },       // a range kept with the loop off
    };
    // The cases share one processor, so each call must fully replace the range and switch left by
    // the one before.
    for (const auto& c : cases)
    {
        p.setPractice (c.start, c.end, c.enabled);
        EXPECT_NEAR (p.practiceStart.load(), c.wantStart, 1e-9) << c.start << " " << c.end;
        EXPECT_NEAR (p.practiceEnd.load(), c.wantEnd, 1e-9) << c.start << " " << c.end;
        EXPECT_EQ (p.practiceOn.load(), c.on) << c.start << " " << c.end;
    }
    p.releaseResources();
}

TEST (PlaybackRequests, PreviewStartsInsideTheLoopAndStops)
{
    TempFolder temp;
    ChordProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto file = TestAudio::write (temp.folder.getChildFile ("song.wav"), 4000.0, 4000 * 60, 1,
                                        [] (double) { return 0.0f; });
    ASSERT_TRUE (p.loadAudio (file));

    p.setPractice (10.0, 20.0, true);
    p.seek (25.0);
    p.preview (true);
    EXPECT_TRUE (p.previewing.load());
    p.service();
    EXPECT_NEAR (p.position.load(), 10.0, 1.0 / 4000.0) << "outside the loop the preview starts at its start";

    // With no callback running, the transport's stop() can wait out its 500 checks of 2 ms, about
    // a second.
    p.preview (false);
    EXPECT_FALSE (p.previewing.load());
    p.service();
    EXPECT_FALSE (p.previewing.load());

    // Without a reader (a restored session whose source is gone) the preview says so.
    p.clearReference();
    auto doc = p.document();
    // Nothing writes gone.wav, so the path names no file.
    doc.source = temp.folder.getChildFile ("gone.wav").getFullPathName();
    p.replace (doc, false);
    p.preview (true);
    EXPECT_FALSE (p.previewing.load());
    EXPECT_EQ (p.message(), juce::String::fromUTF8 ("源音频未找到，请重新定位文件。"));
    p.releaseResources();
}
