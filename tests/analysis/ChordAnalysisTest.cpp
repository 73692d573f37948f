/*
 * Runs the chord analysis on songs synthesised into a temporary folder and checks the chord
 * timeline, the refusals and how cancelling behaves. Signals are built as float vectors or
 * per-sample functions, written as WAV and, for one format, encoded again before the analysis
 * reads them back from disk. Most tests go through analyse, which turns a thrown runtime_error
 * into text so that success and refusal can be compared alike. The two cancellation tests call
 * ChordAnalysis::run directly, because they need to hold the cancel flag and the progress value
 * themselves.
 */
#include "analysis/ChordAnalysis.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
// These are compared in full with the text of the thrown exception, so rewording a message in the
// analysis means changing it here too.
const std::string unreadableText = "无法读取音频，请使用 WAV / AIFF / FLAC 或无 DRM 的 MP3 / M4A。";
const std::string lengthText = "首版支持 0.25 秒至 15 分钟的音频，请先裁切更长文件。";
const std::string cancelledText = "已取消分析。";

// What one run left behind. An empty failure means the run returned; otherwise document is still
// default-constructed and says nothing about the song.
struct Outcome
{
    ChordDocument document;
    std::string failure;
    float progress = 0.0f;
};

Outcome analyse (const juce::File& file, double bpm = 120.0)
{
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancel { false };
    Outcome outcome;
    try
    {
        outcome.document = ChordAnalysis::run (file, bpm, progress, cancel);
    }
    catch (const std::runtime_error& e)
    {
        // Only runtime_error counts as a refusal; an exception of another type passes through and
        // fails the test that called.
        outcome.failure = e.what();
    }
    // Read after both outcomes, so a refused run also reports how far it got.
    outcome.progress = progress.load();
    return outcome;
}

// The timeline runs from 0 to the end of the song, in order, without overlaps.
void expectCoversTheSong (const ChordDocument& document)
{
    // Stops this helper before getFirst and getLast are asked of an empty list; the calling test
    // still goes on.
    ASSERT_FALSE (document.chords.isEmpty());
    EXPECT_EQ (document.chords.getFirst().start, 0.0);
    EXPECT_EQ (document.chords.getLast().end, document.duration);
    for (int i = 0; i < document.chords.size(); ++i)
    {
        EXPECT_LT (document.chords[i].start, document.chords[i].end) << i;
        if (i > 0)
        {
            // At most, not equal: a gap between two spans passes, an overlap does not.
            EXPECT_LE (document.chords[i - 1].end, document.chords[i].start) << i;
        }
    }
}

// Equal temperament around note 69 at 440 Hz; note 57, an octave lower, gives 440 * 2^(-12/12) =
// 220 Hz.
double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Organ-like notes with six harmonics each, the bass louder than the rest.
std::vector<float> chords (const std::vector<std::vector<int>>& progression, double secondsEach, double rate)
{
    // Each chord gets the same whole number of samples, so chord k starts exactly at k * each and
    // the vector's length is a multiple of it.
    const auto each = (juce::int64) std::llround (secondsEach * rate);
    std::vector<float> signal ((size_t) (each * (juce::int64) progression.size()), 0.0f);
    for (size_t k = 0; k < progression.size(); ++k)
        for (size_t v = 0; v < progression[k].size(); ++v)
            for (int h = 1; h <= 6; ++h)
            {
                // The first note listed is the bass. The harmonic weights 0.6^(h-1) add up to
                // about 2.38, so a four-note chord peaks at no more than (0.1 + 3 * 0.07) * 2.38 =
                // 0.74 and stays within full scale.
                const auto a = (v == 0 ? 0.1 : 0.07) * std::pow (0.6, h - 1);
                const auto w = 2.0 * M_PI * midiToHz (progression[k][v]) * h / rate;
                for (juce::int64 n = 0; n < each; ++n)
                    signal[(size_t) ((juce::int64) k * each + n)] += (float) (a * std::sin (w * (double) n));
            }
    return signal;
}

juce::File writeSignal (const juce::File& file, double rate, int channels, const std::vector<float>& signal)
{
    // The second channel is the same signal at 0.8, so a stereo song has unequal but fully
    // correlated channels.
    return fixtures::write (file, rate, channels, (juce::int64) signal.size(),
                            [&signal] (int channel, juce::int64 n) { return (channel == 0 ? 1.0f : 0.8f) * signal[(size_t) n]; });
}

// A 16-bit mono WAV whose header claims 2 GHz and half a second of audio
// (a billion samples) while holding almost nothing.
juce::File implausibleRate (const juce::File& file)
{
    const juce::uint32 rate = 2000000000, dataBytes = 2000000000;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // 2000000036 still fits a signed int.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);                 // PCM
    out.writeShort (1);                 // channels
    out.writeInt ((int) rate);
    // The byte rate, 4000000000, fits 32 unsigned bits but not a signed int; the cast only carries
    // the bit pattern into the header.
    out.writeInt ((int) (juce::uint32) (rate * 2u));
    out.writeShort (2);                 // bytes per frame
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    out.writeRepeatedByte (0, 1000);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

struct Format
{
    const char* extension;
    double rate;
    int channels;
};

class ChordAnalysisSong : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST (ChordAnalysisRun, digitalSilenceIsOneReviewedNoChordOverTheSong)
{
    fixtures::TempFolder folder;
    const auto file = fixtures::write (folder / "silence.wav", 44100.0, 2, 88200, [] (int, juce::int64) { return 0.0f; });

    // A tempo other than the helper's default shows that the caller's value reaches the document.
    const auto outcome = analyse (file, 97.5);
    ASSERT_EQ (outcome.failure, "");
    const auto& document = outcome.document;
    EXPECT_EQ (document.source, file.getFullPathName());
    EXPECT_EQ (document.duration, 2.0);
    EXPECT_EQ (document.bpm, 97.5);
    ASSERT_EQ (document.chords.size(), 1);
    EXPECT_EQ (document.chords[0].label, "N");
    EXPECT_EQ (document.chords[0].start, 0.0);
    EXPECT_EQ (document.chords[0].end, 2.0);
    EXPECT_EQ (document.chords[0].likelihood, 0.0);
    EXPECT_TRUE (document.chords[0].review);
    EXPECT_FALSE (document.chords[0].edited);
    EXPECT_EQ (outcome.progress, 1.0f);
}

// A C - Am - F - G progression over its bass, three seconds each, comes back
// as those chords at those times from a stereo song at the analysis rate, a
// mono one at 48 kHz and a compressed one.
TEST_P (ChordAnalysisSong, progressionComesOutAsItsChordsAtTheRightTimes)
{
    const auto format = GetParam();
    fixtures::TempFolder folder;
    // Bass first in each chord, then the triad: 36 is a C under C-E-G, 45 an A under A-C-E.
    const auto signal = chords ({ { 36, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 } },
                                3.0, format.rate);
    auto file = writeSignal (folder / "song.wav", format.rate, format.channels, signal);
    if (juce::String (format.extension) != "wav")
        file = fixtures::encode (file, folder / (juce::String ("song.") + format.extension), { "-b:a", "192k" });

    const auto outcome = analyse (file);
    ASSERT_EQ (outcome.failure, "");
    const auto& document = outcome.document;
    // One sample at 44.1 kHz lasts about 0.00002 s, so even a single sample of padding counted in
    // the compressed song would fail this.
    EXPECT_NEAR (document.duration, 12.0, 1.0e-9);
    expectCoversTheSong (document);

    const char* expected[] = { "C", "Am", "F", "G" };
    std::vector<ChordSpan> heard;
    double unknown = 0.0;
    for (const auto& span : document.chords)
    {
        if (span.label == "N")
            unknown += span.end - span.start;
        else
            heard.push_back (span);
    }
    // Short stretches without a chord are allowed, but together they must stay under 0.2 s of the
    // twelve.
    EXPECT_LT (unknown, 0.2);
    // A chord split in two or a stray one between changes makes the count wrong, and stopping here
    // keeps the indexing below in range.
    ASSERT_EQ (heard.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (heard[k].label, expected[k]) << k;
        EXPECT_NEAR (heard[k].start, 3.0 * (double) k, 0.15) << k;
        EXPECT_NEAR (heard[k].end, 3.0 * (double) (k + 1), 0.15) << k;
        EXPECT_LT (heard[k].likelihood, 0.0) << k;
    }
    EXPECT_EQ (outcome.progress, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, ChordAnalysisSong,
                          ::testing::Values (Format { "wav", 44100.0, 2 }, Format { "wav", 48000.0, 1 },
                                             Format { "mp3", 44100.0, 2 }),
                          [] (const ::testing::TestParamInfo<Format>& p) {
                              // Test names may hold only letters, digits and underscores and must
                              // differ, hence the rate as an integer: "wav48000Hz1ch".
                              return std::string (p.param.extension) + std::to_string ((int) p.param.rate) + "Hz"
                                     + std::to_string (p.param.channels) + "ch";
                          });

TEST (ChordAnalysisRun, songsFromAQuarterSecondToFifteenMinutesAreAnalysed)
{
    struct Case
    {
        juce::int64 samples; // at 10 kHz
        bool accepted;
    };
    fixtures::TempFolder folder;
    // Both limits are inclusive: 2500 samples are exactly 0.25 s and 9000000 exactly 900 s, while
    // 2499 and 9000100 (900.01 s) fall just outside.
    for (const auto c : { Case { 2499, false }, Case { 2500, true }, Case { 9000000, true }, Case { 9000100, false } })
    {
        SCOPED_TRACE (c.samples);
        const auto file = fixtures::write (folder / "tone.wav", 10000.0, 1, c.samples, [] (int, juce::int64 n) {
            return (float) (0.3 * std::sin (2.0 * M_PI * 220.0 * (double) n / 10000.0));
        });

        const auto outcome = analyse (file);
        if (! c.accepted)
        {
            EXPECT_EQ (outcome.failure, lengthText);
            continue;
        }
        ASSERT_EQ (outcome.failure, "");
        EXPECT_EQ (outcome.document.duration, (double) c.samples / 10000.0);
        expectCoversTheSong (outcome.document);
    }
}

TEST (ChordAnalysisRun, filesThatAreNotAudioAreRefused)
{
    fixtures::TempFolder folder;
    const auto text = folder / "notes.wav";
    text.replaceWithText ("these are not samples");
    const auto empty = folder / "empty.m4a";
    empty.create();

    // Reading frames of the last one would take gigabytes of buffer.
    for (const auto& file : { folder / "missing.wav", text, empty, implausibleRate (folder / "fast.wav") })
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_EQ (analyse (file).failure, unreadableText);
    }
}

TEST (ChordAnalysisRun, cancelledBeforeTheFirstFrameNothingIsAnalysed)
{
    fixtures::TempFolder folder;
    const auto file = writeSignal (folder / "song.wav", 44100.0, 2, chords ({ { 36, 60, 64, 67 } }, 2.0, 44100.0));

    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancel { true };
    try
    {
        ChordAnalysis::run (file, 120.0, progress, cancel);
        // Reached only if the run returns normally despite the flag set beforehand.
        FAIL() << "the run went on";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), cancelledText);
    }
    EXPECT_EQ (progress.load(), 0.0f);
}

TEST (ChordAnalysisRun, cancelDuringTheFrameLoopStopsWithinOneFrame)
{
    fixtures::TempFolder folder;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    const juce::int64 length = 120 * 44100;
    const auto file = fixtures::write (folder / "long.wav", 44100.0, 1, length,
                                       [&] (int, juce::int64) { return uniform (random); });

    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancel { false }, finished { false };
    float seen = -1.0f;
    // Waits until the run is clearly under way, then cancels. Reading progress before the request
    // instead would let frames finish in between and break the bound checked at the end.
    std::thread watcher ([&] {
        while (progress.load() < 0.1f && ! finished.load())
            std::this_thread::yield();
        cancel.store (true);
        // Read after the request: the run had not got further than this.
        seen = progress.load();
    });

    std::string failure;
    try
    {
        ChordAnalysis::run (file, 120.0, progress, cancel);
    }
    catch (const std::runtime_error& e)
    {
        failure = e.what();
    }
    // Must come before the join: a run that ended without progress reaching 0.1 would otherwise
    // leave the watcher spinning for good. The join also makes the plain float seen fit to read
    // here.
    finished.store (true);
    watcher.join();

    EXPECT_EQ (failure, cancelledText);
    ASSERT_LT (seen, 0.57f) << "the request came after the frame loop";
    // At most the frame under way when the request came was finished.
    const auto oneFrame = (float) (0.55 * 2048.0 / (double) length);
    // For 5292000 samples one frame is worth 0.55 * 2048 / 5292000, about 0.0002 of progress; the
    // extra millionth absorbs float rounding.
    EXPECT_LE (progress.load(), seen + oneFrame + 1.0e-6f);
}
