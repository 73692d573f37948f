#include "Fixtures.h"

#include "analysis/AudioFormats.h"
#include "analysis/FFmpegAudioFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using fixtures::TempFolder;

// A moment of AAC whose fourth packet is stamped `jump` samples late: a
// small file whose container claims a long gap of silence.
juce::File gapFile (const TempFolder& here, double rate, double seconds, juce::int64 jump, const char* name)
{
    const auto wav = fixtures::write (here / (juce::String (name) + ".wav"), rate, 1, (juce::int64) (rate * seconds),
                                      [rate] (int, juce::int64 i) {
                                          return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) i / rate);
                                      });
    const auto aac = fixtures::encode (wav, here / (juce::String (name) + "-short.m4a"), { "-c:a", "aac" });
    const auto filter = "setts=ts=if(eq(N\\,3)\\,PTS+" + juce::String (jump) + "\\,PTS)";
    return fixtures::encode (aac, here / (juce::String (name) + ".m4a"), { "-c", "copy", "-bsf:a", filter });
}

bool allZero (const juce::AudioBuffer<float>& buffer, int count)
{
    for (int i = 0; i < count; ++i)
        if (buffer.getSample (0, i) != 0.0f)
            return false;
    return true;
}

float peak (const juce::AudioBuffer<float>& buffer, int count)
{
    return buffer.getMagnitude (0, 0, count);
}

// The gap is served as silence while it is read; the window stays the size
// of the reads, never the size of the gap.
TEST (PacketGap, ReadsAcrossALongGapInItsWindow)
{
    TempFolder here;
    const auto file = gapFile (here, 44100.0, 0.1, 80'000'000, "gap");
    ASSERT_LT (file.getSize(), 2048);

    auto reader = fixtures::open (file);
    ASSERT_NE (reader, nullptr);
    auto* ffmpeg = dynamic_cast<FFmpegReader*> (reader.get());
    ASSERT_NE (ffmpeg, nullptr);
    const auto length = reader->lengthInSamples;
    ASSERT_GT (length, 80'000'000);
    ASSERT_LT (length, 80'010'000);
    EXPECT_EQ (AudioFormats::presentLength (*reader), length);

    constexpr int window = 1 << 16;
    const auto windowLimit = 2 * window + 8192;
    juce::AudioBuffer<float> buffer (1, window);

    // Front to back, as the peaks and the analyses read.
    float before = 0.0f, after = 0.0f;
    for (juce::int64 start = 0; start < length; start += window)
    {
        const auto count = (int) std::min<juce::int64> (window, length - start);
        reader->read (&buffer, 0, count, start, true, true);
        if (start == 0)
            before = peak (buffer, 2048);
        else if (start + count >= length)
            after = peak (buffer, count);
        else
            ASSERT_TRUE (allZero (buffer, count)) << "at " << start;
        ASSERT_LE (ffmpeg->windowCapacity(), windowLimit) << "at " << start;
    }
    EXPECT_GT (before, 0.1f);
    EXPECT_GT (after, 0.1f);

    // Jumping into the gap and back out of it.
    for (const auto start : { juce::int64 { 40'000'000 }, juce::int64 { 0 }, length - 3000, juce::int64 { 5000 }, juce::int64 { 79'999'000 } })
    {
        reader->read (&buffer, 0, 2048, start, true, true);
        if (start == 0 || start == length - 3000)
            EXPECT_GT (peak (buffer, 2048), 0.1f) << "at " << start;
        else
            EXPECT_TRUE (allZero (buffer, 2048)) << "at " << start;
        EXPECT_LE (ffmpeg->windowCapacity(), windowLimit);
    }
}

// Peak memory is measured in a process of its own, so that nothing else the
// tests hold counts; reading the gap file whole used to take gigabytes.
TEST (PacketGap, ReadingTheWholeGapFileKeepsMemoryBounded)
{
    TempFolder here;
    const auto file = gapFile (here, 44100.0, 0.1, 80'000'000, "gap");

    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray { AUDIO_READ_PROBE, file.getFullPathName() }));
    const auto output = probe.readAllProcessOutput();
    ASSERT_EQ (probe.getExitCode(), 0u) << output;

    const auto tokens = juce::StringArray::fromTokens (output, false);
    const auto growth = tokens[tokens.indexOf ("peakGrowthKiB") + 1].getLargeIntValue();
    ASSERT_GT (tokens.indexOf ("peakGrowthKiB"), 0) << output;
    RecordProperty ("peakGrowthKiB", juce::String (growth).toStdString());
    EXPECT_LT (growth, 32 * 1024) << output;
}

// A container that claims days of audio is damage; it is refused before
// anything is decoded or allocated for it.
TEST (PacketGap, ClaimsBeyondADayAreRefused)
{
    TempFolder here;
    const auto file = gapFile (here, 8000.0, 0.5, 2'000'000'000, "days");
    EXPECT_EQ (fixtures::open (file), nullptr);

    // The same gap within a day opens.
    EXPECT_NE (fixtures::open (gapFile (here, 8000.0, 0.5, 600'000'000, "hours")), nullptr);
}
} // namespace
