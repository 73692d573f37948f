#include "Fixtures.h"

#include "analysis/SongBeats.h"
#include "document/BeatGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using fixtures::TempFolder;

juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

// A kick drum every beat: a low thump decaying over a few tens of milliseconds.
fixtures::Signal clicks (double bpm, double rate)
{
    return [=] (int, juce::int64 sample) {
        const auto t = std::fmod ((double) sample / rate, 60.0 / bpm);
        return (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * 70.0 * t) * std::exp (-t / 0.04));
    };
}

juce::File clickTrack (const juce::File& file, double seconds, double rate = 44100.0)
{
    return fixtures::write (file, rate, 1, (juce::int64) std::llround (seconds * rate), clicks (120.0, rate));
}

std::string failureOf (const juce::File& file, bool cancelled = false)
{
    std::atomic<bool> cancel { cancelled };
    try
    {
        SongBeats::run (file, {}, cancel, nullptr);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no failure";
}

TEST (SongBeatsRun, FindsTheTempoOfAClickTrackInEveryFormat)
{
    TempFolder here;
    const auto wav = clickTrack (here / "click.wav", 30.0);
    const juce::File files[] = {
        wav,
        fixtures::encode (wav, here / "click.mp3", { "-c:a", "libmp3lame", "-b:a", "128k" }),
        fixtures::encode (wav, here / "click.m4a", { "-c:a", "aac" }),
    };

    for (const auto& file : files)
    {
        std::atomic<bool> cancel { false };
        std::atomic<float> progress { 0.0f };
        const auto result = SongBeats::run (file, {}, cancel, &progress);
        EXPECT_DOUBLE_EQ (result.bpm, 120.0) << file.getFileName();
        EXPECT_TRUE (result.stable) << file.getFileName();
        EXPECT_EQ (result.note, text ("周期估算稳定；仍请试听核对节拍层级")) << file.getFileName();
        EXPECT_EQ (progress.load(), 1.0f) << file.getFileName();
    }
}

TEST (SongBeatsRun, NeedsEightSeconds)
{
    TempFolder here;
    std::atomic<bool> cancel { false };

    const auto tooShort = SongBeats::run (clickTrack (here / "short.wav", 7.9), {}, cancel, nullptr);
    EXPECT_EQ (tooShort.bpm, 0.0);
    EXPECT_FALSE (tooShort.stable);
    EXPECT_EQ (tooShort.note, text ("音频少于8秒，无法可靠检测BPM"));

    // Long enough to measure; sixteen even beats are enough to call steady.
    // Sixteen beats place the tempo to within the onset function's step
    // (11.6 ms a beat's worth over the song): a few tenths at most.
    const auto justLongEnough = SongBeats::run (clickTrack (here / "eight.wav", 8.0), {}, cancel, nullptr);
    EXPECT_NEAR (justLongEnough.bpm, 120.0, 0.25);
    EXPECT_TRUE (justLongEnough.stable);
    EXPECT_EQ (justLongEnough.note, text ("周期估算稳定；仍请试听核对节拍层级"));
    EXPECT_GE (justLongEnough.grid.size(), 14);
}

TEST (SongBeatsRun, SilenceHasNoRhythm)
{
    TempFolder here;
    const auto silence = fixtures::write (here / "silence.wav", 44100.0, 2, 30 * 44100, [] (int, juce::int64) { return 0.0f; });
    std::atomic<bool> cancel { false };

    const auto result = SongBeats::run (silence, {}, cancel, nullptr);
    EXPECT_EQ (result.bpm, 0.0);
    EXPECT_FALSE (result.stable);
    EXPECT_EQ (result.note, text ("未检测到明确节奏，请手动设置BPM"));
}

TEST (SongBeatsRun, FailsWithTheUsersMessage)
{
    TempFolder here;
    const auto text = here / "lyrics.wav";
    text.replaceWithText ("not audio");
    const auto silence = [] (int, juce::int64) { return 0.0f; };
    const auto longest = fixtures::write (here / "longest.wav", 8000.0, 1, 900 * 8000, silence);
    const auto tooLong = fixtures::write (here / "too-long.wav", 8000.0, 1, 900 * 8000 + 80, silence);
    const auto click = clickTrack (here / "click.wav", 10.0);

    EXPECT_EQ (failureOf (here / "missing.wav"), "无法读取原音频进行BPM分析。");
    EXPECT_EQ (failureOf (text), "无法读取原音频进行BPM分析。");
    EXPECT_EQ (failureOf (tooLong), "BPM检测最长15分钟。");
    // Exactly 15 minutes passes the length check and reaches the block loop,
    // where the cancel request stops it before any work.
    EXPECT_EQ (failureOf (longest, true), "BPM分析已取消。");
    EXPECT_EQ (failureOf (click, true), "BPM分析已取消。");
}

TEST (SongBeatsRun, StopsWhenCancelledMidway)
{
    TempFolder here;
    const auto file = clickTrack (here / "long-click.wav", 120.0);
    std::atomic<bool> cancel { false };
    std::atomic<float> progress { 0.0f };
    std::string failure;

    std::thread worker ([&] {
        try
        {
            SongBeats::run (file, {}, cancel, &progress);
        }
        catch (const std::runtime_error& e)
        {
            failure = e.what();
        }
    });

    while (progress.load() == 0.0f)
        std::this_thread::yield();
    cancel = true;
    worker.join();

    EXPECT_EQ (failure, "BPM分析已取消。");
    EXPECT_LT (progress.load(), 1.0f);
}
} // namespace

// The grid's bars come from the chords the song already has: a steady kick
// gives the beats alone, chords changing every third beat make the bars.
TEST (SongBeatsRun, TheChordsTheSongHasPlaceTheBars)
{
    TempFolder here;
    const auto file = clickTrack (here / "waltz.wav", 30.0);
    juce::Array<ChordSpan> chords;
    const char* labels[] = { "C", "F", "G" };
    for (int bar = 0; bar * 1.5 < 30.0; ++bar)
        chords.add ({ bar * 1.5, std::min (30.0, (bar + 1) * 1.5), labels[bar % 3] });

    std::atomic<bool> cancel { false };
    const auto result = SongBeats::run (file, chords, cancel, nullptr);
    ASSERT_GE (result.grid.size(), 50);
    EXPECT_EQ (BeatGrid::beatsPerBar (result.grid), 3);
    EXPECT_NEAR (BeatGrid::tempo (result.grid), 120.0, 1.0);
    for (auto time : BeatGrid::downbeats (result.grid))
    {
        const auto bars = time / 1.5;
        EXPECT_NEAR (bars, std::round (bars), 0.03 / 1.5) << time;
    }
    // A steady song's grid is steady: no beat's tempo wobbles with the onset
    // function's steps, which would put a wobble into every exported tempo map.
    // (The first click is the song's first sample, which bounds its beat.)
    for (int k = 1; k + 1 < result.grid.size(); ++k)
        EXPECT_NEAR (result.grid[k].bpm, 120.0, 0.5) << k;
    EXPECT_GE (result.grid[0].time, 0.0) << "the first click is on the song's first sample";
}
