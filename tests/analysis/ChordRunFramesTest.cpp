/*
 * Checks that ChordFrames returns exactly the samples of a deliberately plain reference while
 * asking its reader for far fewer of them. A scripted in-memory reader supplies noise or a tone,
 * and freshFrame rebuilds a frame from a new read for comparison. The compared paths get separate
 * readers, so the request count covers ChordFrames alone. Further tests hold resampled output
 * against a computed sine and check that a failed read silences a frame without spoiling later
 * ones.
 */
#include "analysis/ChordFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using ChordAnalysis::ChordFrames;

namespace
{
constexpr double analysisRate = 44100.0;
constexpr int blockSize = 16384;
// Consecutive frames share 16384 - 2048 = 14336 samples, seven eighths of a block, which is what
// makes reading each one afresh wasteful.
constexpr int stepSize = 2048;

// Audio held in memory, with a stretch that cannot be read (reads touching
// it fail and leave rubbish behind) and a count of the samples asked for.
class ScriptedReader : public juce::AudioFormatReader
{
public:
    ScriptedReader (double rate, std::vector<std::vector<float>> channelData)
        : juce::AudioFormatReader (nullptr, "scripted"), data (std::move (channelData))
    {
        sampleRate = rate;
        numChannels = (unsigned int) data.size();
        lengthInSamples = (juce::int64) data.front().size();
        bitsPerSample = 32;
        // With this flag set JUCE treats the int pointers given to readSamples as storage for
        // floats, hence the cast there.
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        requested += numSamples;
        // Two half-open ranges overlap: with 60000 to 60010 broken, a read ending at 60000
        // succeeds and one starting at 60009 fails. The defaults of -1 match no read that starts
        // at 0 or later.
        const auto fails = brokenFrom < startSampleInFile + numSamples && startSampleInFile < brokenTo;
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            auto* out = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            for (int k = 0; k < numSamples; ++k)
            {
                const auto n = startSampleInFile + k;
                // 7.0 lies outside the noise's range of -1 to 1, so rubbish that leaks into a
                // frame cannot pass for audio.
                out[k] = fails ? 7.0f : (n < lengthInSamples ? data[(size_t) c][(size_t) n] : 0.0f);
            }
        }
        return ! fails;
    }

    std::vector<std::vector<float>> data;
    juce::int64 requested = 0;
    juce::int64 brokenFrom = -1, brokenTo = -1;
};

std::vector<std::vector<float>> noise (int channels, int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<std::vector<float>> data ((size_t) channels, std::vector<float> ((size_t) length));
    for (auto& channel : data)
        for (auto& x : channel)
            x = uniform (random);
    return data;
}

// The frame the slow way: clear a buffer, read the frame's whole stretch
// of the file afresh, interpolate.
std::vector<float> freshFrame (juce::AudioFormatReader& reader, juce::int64 t)
{
    const auto ratio = reader.sampleRate / analysisRate;
    // Leaves room for the right-hand neighbour of the last sample. At 48 kHz this is 17836 + 4 =
    // 17840, while the highest index touched is 17833.
    const auto length = (int) std::ceil ((blockSize + 2) * ratio) + 4;
    const auto channels = (int) std::min (reader.numChannels, 2u);
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();

    const auto p = (double) t * ratio;
    // The read starts on a whole sample and the remainder goes into x. At 48 kHz, t = 2048 gives p
    // = 2229.12, so reading starts at 2229 and interpolation at 0.12.
    const auto first = std::floor (p);
    // One unreadable sample silences the entire frame, including the parts that could have been
    // read.
    if (! reader.read (&buffer, 0, length, (juce::int64) first, true, true))
        buffer.clear();

    std::vector<float> frame (blockSize);
    for (int j = 0; j < blockSize; ++j)
    {
        const auto x = (p - first) + j * ratio;
        const auto i = (int) x;
        const auto f = x - i;
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += buffer.getSample (c, i) * (1.0 - f) + buffer.getSample (c, i + 1) * f;
        frame[(size_t) j] = (float) (sum / channels);
    }
    return frame;
}

// The first sample at which two frames differ, or -1.
int firstDifference (const float* frame, const std::vector<float>& expected)
{
    // Exact equality is intended: ChordFrames has to match the reference's arithmetic, not just
    // come close.
    for (int j = 0; j < blockSize; ++j)
        if (frame[j] != expected[(size_t) j])
            return j;
    return -1;
}

struct Layout
{
    double rate;
    int channels;
};

class ChordFramesLayout : public ::testing::TestWithParam<Layout>
{
};
} // namespace

// Keeping the overlap in memory must give exactly the frames that reading
// every frame's stretch again gives, while reading each sample about once.
TEST_P (ChordFramesLayout, sameFramesAsReadingEachFrameAfreshWithEverySampleReadOnce)
{
    const auto layout = GetParam();
    const auto length = (int) (3.0 * layout.rate);
    const auto data = noise (layout.channels, length, 17);
    ScriptedReader kept (layout.rate, data), fresh (layout.rate, data);
    ChordFrames frames (kept, analysisRate, blockSize);

    const auto total = (juce::int64) std::ceil (length / layout.rate * analysisRate);
    // Three seconds make 65 frames, the last starting at 131072 and running past the end of the
    // audio.
    for (juce::int64 t = 0; t < total; t += stepSize)
    {
        const auto* frame = frames.at (t);
        ASSERT_EQ (firstDifference (frame, freshFrame (fresh, t)), -1) << "frame at " << t;

        if (layout.rate == analysisRate) // no interpolation at all: each sample is the channels' mean
        {
            for (int j = 0; j < blockSize && t + j < length; j += 97)
            {
                const auto n = (size_t) (t + j);
                // Averaging in double before the cast to float mirrors freshFrame, so exact
                // comparison holds.
                ASSERT_EQ (frame[j], layout.channels == 1 ? data[0][n] : (float) (((double) data[0][n] + data[1][n]) / 2.0));
            }
        }
    }
    // At 44.1 kHz the reference asks for 65 * 16390 = 1065350 samples; here the 132300 of the song
    // plus two read lengths must do.
    EXPECT_LE (kept.requested, length + 2 * frames.readLength());

    // Asked for out of order, a frame is still the same frame.
    for (const juce::int64 t : { (juce::int64) 4 * stepSize, (juce::int64) 0, (juce::int64) 9 * stepSize + 1 })
        ASSERT_EQ (firstDifference (frames.at (t), freshFrame (fresh, t)), -1) << "frame at " << t;
}

INSTANTIATE_TEST_SUITE_P (Layouts, ChordFramesLayout,
                          ::testing::Values (Layout { 44100.0, 2 }, Layout { 44100.0, 1 }, Layout { 48000.0, 2 },
                                             Layout { 48000.0, 1 }, Layout { 22050.0, 2 }, Layout { 96000.0, 3 }),
                          [] (const ::testing::TestParamInfo<Layout>& p) {
                              // GoogleTest accepts only letters, digits and underscores here, and
                              // names must be unique, as in 48000Hz2ch.
                              return std::to_string ((int) p.param.rate) + "Hz" + std::to_string (p.param.channels) + "ch";
                          });

TEST (ChordFrames, otherRatesAreResampledAndTheFirstTwoChannelsAveraged)
{
    // Left and right carry the same tone at different levels; a third
    // channel is not listened to.
    const double rate = 48000.0, hz = 440.0;
    const int length = (int) rate * 2;
    std::vector<std::vector<float>> data (3, std::vector<float> ((size_t) length, 1.0f));
    for (int n = 0; n < length; ++n)
    {
        const auto s = std::sin (2.0 * M_PI * hz * n / rate);
        data[0][(size_t) n] = (float) (0.6 * s);
        data[1][(size_t) n] = (float) (0.2 * s);
    }
    ScriptedReader reader (rate, data);
    ChordFrames frames (reader, analysisRate, blockSize);

    // All three frames lie inside the song.
    for (const juce::int64 t : { (juce::int64) 0, (juce::int64) 10 * stepSize + 5, (juce::int64) 30 * stepSize })
    {
        const auto* frame = frames.at (t);
        double worst = 0.0;
        for (int j = 0; j < blockSize; ++j)
        {
            const auto time = (double) (t + j) / analysisRate;
            // The mean of 0.6 and 0.2 is 0.4; the constant third channel would shift it if mixed
            // in. Linear interpolation of this tone errs by about 0.00017, well within the limit.
            worst = std::max (worst, std::abs (frame[j] - 0.4 * std::sin (2.0 * M_PI * hz * time)));
        }
        EXPECT_LT (worst, 1.0e-3) << "frame at " << t;
    }
}

TEST (ChordFrames, framesTouchingUnreadableAudioAreSilentAndReadingRecovers)
{
    const auto data = noise (2, 4 * 44100, 5);
    ScriptedReader kept (44100.0, data), fresh (44100.0, data);
    for (auto* r : { &kept, &fresh })
    {
        r->brokenFrom = 60000;
        r->brokenTo = 60010;
    }
    ChordFrames frames (kept, analysisRate, blockSize);

    int silent = 0, heard = 0;
    for (juce::int64 t = 0; t < 4 * 44100; t += stepSize)
    {
        const auto* frame = frames.at (t);
        ASSERT_EQ (firstDifference (frame, freshFrame (fresh, t)), -1) << "frame at " << t;
        // With freshFrame's 16390-sample stretch, the frames from t = 45056 to 59392 touch the
        // gap: eight of 87.
        const auto touches = t < 60010 && 60000 < t + frames.readLength();
        // Both ends are needed: the last frames have a zero tail because the song is over, but
        // sample 100 still falls on noise.
        EXPECT_EQ (frame[100] == 0.0f && frame[blockSize - 100] == 0.0f, touches) << "frame at " << t;
        (touches ? silent : heard) += 1;
    }
    EXPECT_GT (silent, 0);
    EXPECT_GT (heard, silent);
}
