#include "PlaybackFixture.h"

using namespace PlaybackFixture;

TEST (PlaybackBlock, PreviewPlaysTheFileFromTheSeekPosition)
{
    Song song (TestAudio::noise);
    ASSERT_TRUE (song.loaded);
    auto& p = song.p;

    p.seek (0.5);
    p.preview (true);
    const auto out = render (p, 40);

    const juce::int64 from = 24000;
    int mismatches = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        mismatches += out.left[i] != TestAudio::noise (0, from + (juce::int64) i) ? 1 : 0;
        mismatches += out.right[i] != TestAudio::noise (1, from + (juce::int64) i) ? 1 : 0;
    }
    EXPECT_EQ (mismatches, 0) << "the preview is the file's own samples, left and right kept apart";

    // The published position is where the transport reads next, which runs a
    // few samples ahead of what was heard.
    EXPECT_NEAR (p.position.load(), 0.5 + 40.0 * blockSize / rate, 8.0 / rate);
    EXPECT_TRUE (Access::transportPlaying (p));
}

TEST (PlaybackBlock, PracticeLoopWrapsInsideTheBlockThatReachesItsEnd)
{
    Song song (TestAudio::noise);
    ASSERT_TRUE (song.loaded);
    auto& p = song.p;

    p.setPractice (1.0, 2.0, true);
    p.preview (true); // from 0, outside the loop: starts at 1.0 s
    const auto out = render (p, blocksFor (2.5));

    const auto matchesFrom = [&] (size_t at, juce::int64 frame, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (out.left[at + i] != TestAudio::noise (0, frame + (juce::int64) i))
                return false;
        return true;
    };
    ASSERT_TRUE (matchesFrom (0, 48000, 1000)) << "the preview begins at the loop's start";

    size_t wrap = 0;
    while (wrap < out.size() && out.left[wrap] == TestAudio::noise (0, 48000 + (juce::int64) wrap))
        ++wrap;
    // The transport reads a few samples ahead of its output; the wrap comes
    // at 2.0 s less that look-ahead.
    EXPECT_GE (wrap, 48000u - 4u);
    EXPECT_LE (wrap, 48000u);
    EXPECT_EQ (wrap / blockSize, 48000u / blockSize) << "the wrap happens inside the block that reaches 2.0 s";
    EXPECT_TRUE (matchesFrom (wrap, 48000, 48000 - 8)) << "right after the wrap comes the file's sample at 1.0 s, and the loop plays again";
    EXPECT_GE (p.position.load(), 1.0);
    EXPECT_LT (p.position.load(), 2.0);
}

TEST (PlaybackBlock, PracticeLoopToTheEndOfAResampledSongKeepsLooping)
{
    // 44.1 kHz played at 48 kHz: the song's length in device samples is not
    // a whole number, and a loop to its very end must wrap rather than let
    // the transport run off the end of the file and stop.
    Song song (TestAudio::noise, 3.01, 44100.0);
    ASSERT_TRUE (song.loaded);
    auto& p = song.p;
    const double duration = p.document().duration;

    p.setPractice (2.0, duration, true);
    ASSERT_TRUE (p.practiceOn.load());
    p.preview (true);
    std::vector<double> positions;
    render (p, blocksFor (3.5), {}, [&] (int) { positions.push_back (p.position.load()); });

    EXPECT_TRUE (Access::transportPlaying (p)) << "the loop keeps the preview playing";
    int wraps = 0;
    for (size_t i = 1; i < positions.size(); ++i)
        wraps += positions[i] < positions[i - 1] ? 1 : 0;
    EXPECT_GE (wraps, 2);
    for (double at : positions)
        EXPECT_LE (at, duration + 1.0 / rate);
}

TEST (PlaybackBlock, PreviewFollowsTheTranspositionOnlyWhenAskedAndShifted)
{
    struct Case { int transpose; bool follow; int semitones; bool stretched; };
    const Case cases[] = {
        { 3, true, 3, true },
        { 0, true, 0, false },    // nothing to shift: the transport's own output
        { 3, false, 0, false },   // not following: unshifted
        { -5, true, -5, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "transpose " << c.transpose << (c.follow ? " following" : ""));
        Song song (sine440);
        ASSERT_TRUE (song.loaded);
        auto& p = song.p;
        playShifted (p, c.transpose, c.follow);
        const auto out = render (p, blocksFor (1.2));
        EXPECT_EQ (Access::stretching (p), c.stretched);
        // Shifted or not, the song starts at once: the stretcher's output is
        // lined up with its input.
        const int onset = firstSound (out.left);
        ASSERT_GE (onset, 0);
        EXPECT_LE (onset, 2);

        const int window = 16384;
        ASSERT_GE ((int) out.size(), 2048 + window);
        const double want = semitonesUp (440.0, c.semitones);
        EXPECT_NEAR (TestAudio::peakFrequency (out.left.data() + 2048, window, rate, 200.0, 1000.0), want, want * 0.01);
        EXPECT_NEAR (TestAudio::peakFrequency (out.right.data() + 2048, window, rate, 200.0, 1000.0), want, want * 0.01);
    }
}

TEST (PlaybackBlock, ShiftedPreviewPlaysItsTailAfterTheSongEnds)
{
    Song song (sine440, 1.0);
    ASSERT_TRUE (song.loaded);
    playShifted (song.p, 3);
    auto& p = song.p;

    // Until the transport stops at the end of the file.
    int blocks = 0;
    Output out;
    while (Access::transportPlaying (p) && blocks < blocksFor (2.0))
    {
        auto more = render (p, 1);
        out.left.insert (out.left.end(), more.left.begin(), more.left.end());
        ++blocks;
    }
    ASSERT_FALSE (Access::transportPlaying (p)) << "the transport stops at the end of the file";
    ASSERT_TRUE (Access::pitchTail (p)) << "the shifter still holds the last of the song";

    // The tail sounds, and the preview counts as playing until it is out.
    int tailBlocks = 0;
    bool soundInTail = false;
    while (Access::pitchTail (p) && tailBlocks < blocksFor (2.0))
    {
        p.service();
        EXPECT_TRUE (p.previewing.load()) << "tail block " << tailBlocks;
        const auto more = render (p, 1);
        soundInTail = soundInTail || firstSound (more.left) >= 0;
        ++tailBlocks;
    }
    EXPECT_TRUE (soundInTail);
    EXPECT_GE (tailBlocks, 2);
    EXPECT_FALSE (Access::pitchTail (p)) << "the tail runs out";
    p.service();
    EXPECT_FALSE (p.previewing.load());

    const auto after = render (p, 4);
    EXPECT_EQ (firstSound (after.left), -1) << "once the tail is out the silent input passes through";
}

TEST (PlaybackBlock, StopIsImmediateAndSilencesAShiftedPreview)
{
    Song song (sine440, 4.0);
    ASSERT_TRUE (song.loaded);
    playShifted (song.p, 3);
    auto& p = song.p;
    render (p, blocksFor (0.6));

    // The transport waits in stop() until a callback has seen it, checking
    // every 2 ms; the callback must let it go at the next block, not after
    // its time-out of 500 such waits. The waits are counted, not timed: a
    // busy machine makes them longer, not more.
    const auto waits = stopWhileRendering (p);
    ASSERT_GE (waits, 0);
    EXPECT_LT (waits, 250) << "stop() ran into its time-out";
    EXPECT_FALSE (p.previewing.load());

    const auto after = render (p, 4);
    EXPECT_EQ (firstSound (after.left), -1) << "a stop by the user plays no tail";
    p.service();
    EXPECT_FALSE (p.previewing.load());
}

TEST (PlaybackBlock, AuditionSoundsTheChordsNotesForEightTenthsOfASecond)
{
    struct Case { const char* label; int transpose; std::vector<int> notes; };
    const Case cases[] = {
        { "C", 0, { 48, 52, 55 } },
        { "C/E", 0, { 40, 48, 52, 55 } },
        { "C", 12, { 60, 64, 67 } },
        { "Am7", -2, { 55, 58, 62, 65 } },
        { "N", 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.label << " transpose " << c.transpose);
        ChordProcessor p;
        p.prepareToPlay (rate, blockSize);
        auto doc = p.document();
        doc.duration = 10.0;
        doc.chords = { span (0.0, 10.0, c.label) };
        p.replace (doc, false);
        p.setParameterValue ("transpose", (float) c.transpose);

        p.audition (0);
        const auto out = render (p, blocksFor (1.2));
        EXPECT_EQ (out.left, out.right) << "every channel gets the same tone";

        if (c.notes.empty())
        {
            EXPECT_EQ (lastSound (out.left), -1);
            continue;
        }
        // 38400 samples of sound, then exact silence.
        EXPECT_GE (lastSound (out.left), 38400 - 48);
        EXPECT_LE (lastSound (out.left), 38400 - 1);

        std::vector<int> heard;
        const int window = 36000;
        double loudest = 0.0;
        for (int note = 24; note <= 96; ++note)
            loudest = std::max (loudest, TestAudio::toneAmplitude (out.left.data(), window, rate, semitonesUp (440.0, note - 69)));
        for (int note = 24; note <= 96; ++note)
            if (TestAudio::toneAmplitude (out.left.data(), window, rate, semitonesUp (440.0, note - 69)) > 0.3 * loudest)
                heard.push_back (note);
        EXPECT_EQ (heard, c.notes);
    }
}

TEST (PlaybackBlock, AuditionRequestsThatAreNotChordsChangeNothing)
{
    ChordProcessor p;
    p.prepareToPlay (rate, blockSize);
    auto doc = p.document();
    doc.duration = 10.0;
    doc.chords = { span (0.0, 5.0, "C"), span (5.0, 10.0, "N") };
    p.replace (doc, false);

    p.audition (0);
    const auto reference = render (p, blocksFor (1.0));

    // The same, with requests for spans that do not exist in the middle.
    p.audition (0);
    const auto disturbed = render (p, blocksFor (1.0), {}, [&] (int b) {
        if (b == 10)
        {
            p.audition (-1);
            p.audition (2);
            p.audition (1000);
        }
    });
    EXPECT_EQ (reference.left, disturbed.left);

    // With nothing sounding they start nothing.
    p.audition (-1);
    p.audition (2);
    EXPECT_EQ (lastSound (render (p, 8).left), -1);

    // "N" cuts a sounding audition off at the next block.
    p.audition (0);
    const auto cut = render (p, 20, {}, [&] (int b) { if (b == 10) p.audition (1); });
    EXPECT_GT (lastSound (cut.left), 9 * blockSize);
    EXPECT_LT (lastSound (cut.left), 10 * blockSize);
}

TEST (PlaybackBlock, AuditionIsMixedOnTopOfThePreviewOrOfTheInput)
{
    // The audition alone, as the reference.
    ChordProcessor alone;
    alone.prepareToPlay (rate, blockSize);
    auto doc = alone.document();
    doc.duration = 3.0;
    doc.chords = { span (0.0, 3.0, "G7") };
    alone.replace (doc, false);
    alone.audition (0);
    const auto tone = render (alone, 40);
    ASSERT_GT (lastSound (tone.left), 0);

    {
        SCOPED_TRACE ("on a preview");
        Song song (TestAudio::noise);
        ASSERT_TRUE (song.loaded);
        auto& p = song.p;
        auto withChord = p.document();
        withChord.chords = { span (0.0, 3.0, "G7") };
        p.replace (withChord, false);
        p.preview (true);
        p.audition (0);
        const auto out = render (p, 40);
        int mismatches = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            mismatches += out.left[i] != TestAudio::noise (0, (juce::int64) i) + tone.left[i] ? 1 : 0;
            mismatches += out.right[i] != TestAudio::noise (1, (juce::int64) i) + tone.right[i] ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0);
    }
    {
        SCOPED_TRACE ("on the input passing through");
        ChordProcessor p;
        p.prepareToPlay (rate, blockSize);
        p.replace (doc, false);
        const auto input = [] (juce::AudioBuffer<float>& buffer, int block) {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, TestAudio::noise (ch + 7, block * blockSize + i));
        };
        const auto plain = render (p, 5, input);
        int changed = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            changed += plain.left[i] != TestAudio::noise (7, (juce::int64) i) || plain.right[i] != TestAudio::noise (8, (juce::int64) i) ? 1 : 0;
        EXPECT_EQ (changed, 0) << "with nothing playing the input passes unchanged";

        p.audition (0);
        const auto out = render (p, 40, [&] (juce::AudioBuffer<float>& buffer, int block) { input (buffer, block + 5); });
        int mismatches = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto frame = (juce::int64) i + 5 * blockSize;
            mismatches += out.left[i] != TestAudio::noise (7, frame) + tone.left[i] ? 1 : 0;
            mismatches += out.right[i] != TestAudio::noise (8, frame) + tone.right[i] ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (PlaybackBlock, OddBuffersNeitherCrashNorReadOutside)
{
    // A mono output, a block far larger than the stretcher's chunks, an empty
    // block: the callback copes with each while a shifted preview and an
    // audition run.
    Song song (sine440, 2.0);
    ASSERT_TRUE (song.loaded);
    auto& p = song.p;
    auto doc = p.document();
    doc.chords = { span (0.0, 2.0, "C") };
    p.replace (doc, false);
    playShifted (p, 2);
    p.audition (0);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> mono (1, blockSize);
    for (int i = 0; i < blocksFor (0.9); ++i)
    {
        mono.clear();
        p.processBlock (mono, midi);
    }
    EXPECT_GE (firstSound (std::vector<float> (mono.getReadPointer (0), mono.getReadPointer (0) + blockSize)), 0)
        << "a mono output carries the shifted preview";

    juce::AudioBuffer<float> huge (2, 40000);
    huge.clear();
    p.processBlock (huge, midi);
    EXPECT_GT (lastSound (std::vector<float> (huge.getReadPointer (0), huge.getReadPointer (0) + 40000)), 39000)
        << "a block far beyond the stretcher's chunks is the shifted preview throughout";

    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    EXPECT_TRUE (Access::transportPlaying (p));
}
