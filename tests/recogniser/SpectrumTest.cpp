/*
 * Checks the steps from an FFT frame to a tuned log-frequency spectrum. A frame is reduced to
 * magnitudes, a sparse kernel sums these into 256 log bins, and the tuning, in semitones, becomes
 * a shift that moves the spectrum back onto the grid. Some tests call these functions on made-up
 * data; the sine tests feed the whole engine through AdapterRun and then read its stored frames
 * and tuning. A semitone is three bins, so a tolerance of 0.02 on a tuning becomes 0.06 on a
 * shift.
 */
#include "TestSupport.h"

#include "recogniser/FrameSpectrum.h"
#include "recogniser/LogFrequency.h"
#include "recogniser/Tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace Recogniser;
using namespace RecogniserTest;

namespace
{
// FFT length. A frame has block / 2 + 1 = 8193 complex bins of two floats each, hence the block +
// 2 below.
constexpr int block = 16384;

// A frequency-domain frame (interleaved complex bins 0 .. block/2) whose
// bins have the given magnitudes as real parts.
std::vector<float> frameOfMagnitudes (const std::vector<float>& magnitudes)
{
    // The imaginary parts stay 0, and so does the Nyquist pair at the end when block / 2
    // magnitudes are given.
    std::vector<float> frame (block + 2, 0.0f);
    for (size_t i = 0; i < magnitudes.size(); ++i)
        frame[2 * i] = magnitudes[i];
    return frame;
}

// On a tie the lowest bin wins, so a spectrum of zeros gives 0.
int loudestBin (const std::vector<float>& spectrum)
{
    return (int) (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin());
}

struct SineRun
{
    std::vector<float> middleFrame; // raw log-frequency spectrum
    // In semitones: a sine a third of a semitone sharp reads as about 1/3.
    float tuning;
};

SineRun analyseSine (double hz)
{
    AdapterRun run;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE (run.initialise());
    run.feed (sine (hz, 1.0));
    const auto& frames = run.engine->spectrumFrames;
    // The middle frame keeps clear of the last ones, which feed pads with zeros. Its values are
    // copied out, since the engine is destroyed with run.
    return { frames[frames.size() / 2].values, tuningOf (run.engine->tuning.mean) };
}
} // namespace

TEST (LogFrequency, gridRunsInThirdsOfASemitoneFromMidi20)
{
    const std::vector<float> centres = logFreqCentres();
    ASSERT_EQ (centres.size(), 256u);
    EXPECT_NEAR (centres[0], 25.9565, 1e-3);
    // A4 is MIDI 69, which is 49 semitones above 20 and so 49 * 3 = 147 bins up.
    EXPECT_NEAR (centres[147], 440.0, 1e-3);
    EXPECT_NEAR (centres[148] / centres[147], std::pow (2.0, 1.0 / 36.0), 1e-6);
    // The formula gives 440 * 2^(108 / 36) = 3520. The test pins the slightly lower float that is
    // really stored, with no tolerance.
    EXPECT_EQ (centres[255], 3519.9707f);
    EXPECT_TRUE (std::is_sorted (centres.begin(), centres.end()));
}

TEST (LogFrequency, pulsesAreRaisedCosinesWithinTheirWidth)
{
    // The arguments are position, centre and full width. A width of 2 reaches 1 to each side: half
    // height at 0.5, 0 at the edge and exactly 0 beyond.
    EXPECT_FLOAT_EQ (cospuls (0.0f, 0.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ (cospuls (0.5f, 0.0f, 2.0f), 0.5f);
    EXPECT_NEAR (cospuls (1.0f, 0.0f, 2.0f), 0.0f, 1e-7);
    EXPECT_EQ (cospuls (1.01f, 0.0f, 2.0f), 0.0f);
    EXPECT_EQ (cospuls (-1.01f, 0.0f, 2.0f), 0.0f);

    // At its centre the pitch pulse is 1 divided by the log-bin density.
    EXPECT_FLOAT_EQ (pitchCospuls (440.0f, 440.0f, 36), 1.0f / (440.0f * 0.019254088f));
    // With 36 bins per octave, a factor of 2^(1/72) is half a bin, where the pulse is at half
    // height. Multiplying by the frequency and 0.019254088, which is ln 2 / 36, undoes the
    // division by density.
    const float halfway = 440.0f * std::pow (2.0f, 1.0f / 72.0f);
    EXPECT_NEAR (pitchCospuls (halfway, 440.0f, 36) * halfway * 0.019254088f, 0.5f, 1e-4);
    EXPECT_EQ (pitchCospuls (440.0f * std::pow (2.0f, 1.1f / 36.0f), 440.0f, 36), 0.0f);
    // Frequency 0 has no logarithm and must give 0, not NaN or infinity.
    EXPECT_EQ (pitchCospuls (0.0f, 440.0f, 36), 0.0f);
}

TEST (LogFrequency, sparseKernelSkipsBinZeroAndStaysBelowNyquist)
{
    // Three parallel arrays with one entry per non-zero weight. FFT bins stay below block / 2, the
    // number of magnitudes frameMagnitudes returns, so they can index that vector directly.
    const SparseKernel kernel = sparseKernel (44100, block);
    ASSERT_FALSE (kernel.weights.empty());
    ASSERT_EQ (kernel.bins.size(), kernel.weights.size());
    ASSERT_EQ (kernel.notes.size(), kernel.weights.size());
    for (size_t e = 0; e < kernel.weights.size(); ++e)
    {
        ASSERT_GT (kernel.weights[e], 0.0f);
        ASSERT_GE (kernel.bins[e], 1);
        ASSERT_LT (kernel.bins[e], block / 2);
        if (e > 0) // stored log bin by log bin, FFT bins ascending within each
            ASSERT_TRUE (kernel.notes[e] > kernel.notes[e - 1]
                         || (kernel.notes[e] == kernel.notes[e - 1] && kernel.bins[e] > kernel.bins[e - 1]));
    }
    // As the entries are in ascending order, these two show that the lowest and the highest log
    // bin both receive weights.
    EXPECT_EQ (kernel.notes.front(), 0);
    EXPECT_EQ (kernel.notes.back(), 255);
}

TEST (LogFrequency, sineAt440PeaksInBin147WithTuningNearZero)
{
    const SineRun run = analyseSine (440.0);
    EXPECT_EQ (loudestBin (run.middleFrame), 147);
    EXPECT_NEAR (run.tuning, 0.0f, 0.02f);
}

TEST (LogFrequency, sineAThirdOfASemitoneSharpShiftsOneWholeBin)
{
    const SineRun run = analyseSine (440.0 * std::pow (2.0, 1.0 / 36.0));
    EXPECT_EQ (loudestBin (run.middleFrame), 148);
    EXPECT_NEAR (run.tuning, 1.0f / 3.0f, 0.02f);

    // The shift is three times the tuning, split by rounding down. An estimate just under 1/3
    // would give 0 bins and a fraction near 1, so these checks need it to be at or just above 1/3.
    const TuningShift shift = tuningShift (run.tuning);
    EXPECT_EQ (shift.bins, 1);
    EXPECT_LT (shift.fraction, 0.06f);
    const std::vector<float> tuned = tunedSpectrum (run.middleFrame, shift);
    // Tuned bin 147 mixes raw bins 148 and 149. Bin 148 is the peak and the fraction is below
    // 0.06, so the mix can lose at most that share of it.
    EXPECT_NEAR (tuned[147], run.middleFrame[148], 0.06f * run.middleFrame[148]);
    EXPECT_EQ (loudestBin (tuned), 147);
}

TEST (LogFrequency, sineASixthOfASemitoneSharpAveragesNeighbours)
{
    const SineRun run = analyseSine (440.0 * std::pow (2.0, 1.0 / 72.0));
    EXPECT_NEAR (run.tuning, 1.0f / 6.0f, 0.02f);
    // 3 * 1/6 = 0.5: no whole bin, and neighbouring bins weighted about equally.
    const TuningShift shift = tuningShift (run.tuning);
    EXPECT_EQ (shift.bins, 0);
    EXPECT_NEAR (shift.fraction, 0.5f, 0.06f);
}

TEST (FrameSpectrum, magnitudesAreClampedToTheBlockSizeAndNyquistIsNotRead)
{
    std::vector<float> frame (block + 2, 0.0f);
    frame[2 * 10] = 3.0f;
    frame[2 * 10 + 1] = 4.0f;
    // The square of 1e30 overflows a float to infinity, yet the magnitude must come out as the
    // block size. The NaN in the next bin must become 0, or it would spread into later sums.
    frame[2 * 11] = 1e30f;
    frame[2 * 12] = std::numeric_limits<float>::quiet_NaN();
    frame[block] = 1e6f; // Nyquist
    const std::vector<float> m = frameMagnitudes (frame.data(), block, 0.0f);
    // Bins 0 to block / 2 - 1; the Nyquist bin has no entry.
    ASSERT_EQ (m.size(), (size_t) block / 2);
    EXPECT_EQ (m[10], 5.0f);
    EXPECT_EQ (m[11], (float) block);
    EXPECT_EQ (m[12], 0.0f);
    EXPECT_EQ (*std::max_element (m.begin(), m.end()), (float) block);
}

TEST (FrameSpectrum, silenceGateClearsFramesBelowTwo)
{
    struct Case { float loudest; bool kept; };
    // The gate looks at the loudest bin of the frame, and exactly 2 is still kept. The bin at 1.0
    // shares the frame's fate, so this is no threshold on single bins.
    for (const Case c : { Case { 1.9f, false }, Case { 2.0f, true }, Case { 50.0f, true } })
    {
        std::vector<float> magnitudes (block / 2, 0.0f);
        magnitudes[1000] = c.loudest;
        magnitudes[2000] = 1.0f;
        const std::vector<float> frame = frameOfMagnitudes (magnitudes);
        const std::vector<float> m = frameMagnitudes (frame.data(), block, 0.0f);
        EXPECT_EQ (m[1000], c.kept ? c.loudest : 0.0f) << c.loudest;
        EXPECT_EQ (m[2000], c.kept ? 1.0f : 0.0f) << c.loudest;
    }
}

TEST (FrameSpectrum, rollonClearsLowBinsUpToTheEnergyQuantile)
{
    // Energy 4 in each of bins 0 .. 99: 400 in total, so 5 % is 20.
    std::vector<float> magnitudes (block / 2, 0.0f);
    for (int i = 0; i < 100; ++i)
        magnitudes[(size_t) i] = 2.0f;
    const std::vector<float> frame = frameOfMagnitudes (magnitudes);

    // A rolloff share of 0 clears nothing, not even bin 0. The loudest bin is 2, which just passes
    // the silence gate.
    const std::vector<float> untouched = frameMagnitudes (frame.data(), block, 0.0f);
    EXPECT_EQ (untouched, magnitudes);

    // The energy of bins 2 .. i stays below 20 while i <= 5, so bins 0 .. 3
    // go; at i = 6 it reaches 20 and bin 4 stays.
    const std::vector<float> cleared = frameMagnitudes (frame.data(), block, 5.0f);
    // Bins 2 to 5 hold 4 * 4 = 16 and bins 2 to 6 hold 20. The comparison is strict, so reaching
    // the limit ends the clearing.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (cleared[(size_t) i], i < 4 ? 0.0f : 2.0f) << i;
}

TEST (FrameSpectrum, binZeroNeverContributes)
{
    std::vector<float> magnitudes (block / 2, 0.0f);
    magnitudes[0] = 1000.0f;
    // The temporary frame lives until the end of this statement, long enough for the call to read
    // through its pointer.
    const std::vector<float> m = frameMagnitudes (frameOfMagnitudes (magnitudes).data(), block, 0.0f);
    // frameMagnitudes may leave bin 0 in place; it drops out here because the kernel has no entry
    // for it.
    const std::vector<float> spectrum = logFrequencySpectrum (m, sparseKernel (44100, block));
    EXPECT_EQ (*std::max_element (spectrum.begin(), spectrum.end()), 0.0f);
}

TEST (Tuning, tunedSpectrumEdgesAreAlwaysZero)
{
    std::vector<float> raw (256);
    // Starts at 1, so that an edge bin copied from the input cannot pass for a cleared one.
    for (size_t b = 0; b < raw.size(); ++b)
        raw[b] = 1.0f + (float) b;
    // These are the whole-bin shifts for tunings from -0.5 to 0.5: 3 * -0.5 = -1.5 rounds down to
    // -2, and 3 * 0.5 = 1.5 to 1. At -2, bin 2 reads from raw bin 0.
    for (int bins = -2; bins <= 1; ++bins)
        for (float fraction : { 0.0f, 0.25f, 0.999f })
        {
            const std::vector<float> tuned = tunedSpectrum (raw, { bins, fraction });
            for (int b : { 0, 1, 253, 254, 255 })
                EXPECT_EQ (tuned[(size_t) b], 0.0f) << b;
            // Linear interpolation of a ramp is the ramp moved by the shift.
            for (int b = 2; b <= 252; ++b)
                ASSERT_NEAR (tuned[(size_t) b], 1.0f + (float) b + (float) bins + fraction, 1e-3f) << b;
        }
}

TEST (Tuning, shiftSplitsIntoWholeBinsAndFraction)
{
    struct Case { float tuning; int bins; float fraction; };
    // Rounding is downwards, not towards zero, so the fraction is never negative: 3 * -0.1 = -0.3
    // becomes -1 bin plus 0.7.
    for (const Case c : { Case { 0.0f, 0, 0.0f }, Case { 0.5f, 1, 0.5f }, Case { -0.5f, -2, 0.5f },
                          Case { -0.1f, -1, 0.7f }, Case { 0.25f, 0, 0.75f } })
    {
        const TuningShift shift = tuningShift (c.tuning);
        EXPECT_EQ (shift.bins, c.bins) << c.tuning;
        EXPECT_NEAR (shift.fraction, c.fraction, 1e-6f) << c.tuning;
    }
    // Converting NaN to an integer is undefined in C++, so it has to be handled before the split.
    EXPECT_EQ (tuningShift (std::numeric_limits<float>::quiet_NaN()).bins, 0);
}

TEST (Tuning, meanIsTheAverageOverFramesAndSilenceReadsAsZero)
{
    std::vector<float> first (256, 0.0f);
    std::vector<float> second (256, 0.0f);
    // The phase is the bin number modulo 3. Phase 1 collects bins 1 and 4 of the second frame, 3 +
    // 3 = 6, and over two frames both phases average 6 / 2 = 3.
    first[0] = 6.0f;  // phase 0
    second[1] = 3.0f; // phase 1
    second[4] = 3.0f; // phase 1
    TuningAccumulator accumulator;
    accumulator.add (first, 0);
    accumulator.add (second, 1);
    EXPECT_FLOAT_EQ (accumulator.mean[0], 3.0f);
    EXPECT_FLOAT_EQ (accumulator.mean[1], 3.0f);
    EXPECT_EQ (accumulator.mean[2], 0.0f);

    TuningAccumulator silent;
    // With no energy the phases favour no direction, and the tuning must read as 0 and not NaN,
    // for the single frame as well as for the mean.
    EXPECT_EQ (silent.add (std::vector<float> (256, 0.0f), 0), 0.0f);
    EXPECT_EQ (tuningOf (silent.mean), 0.0f);
}

TEST (Tuning, localTuningFollowsADriftingRecording)
{
    std::vector<float> signal = sine (440.0, 2.0);
    const std::vector<float> sharp = sine (440.0 * std::pow (2.0, 1.0 / 72.0), 2.0);
    // The first two seconds are in tune and the last two a sixth of a semitone sharp.
    signal.insert (signal.end(), sharp.begin(), sharp.end());

    AdapterRun run;
    ASSERT_TRUE (run.initialise());
    run.feed (signal);
    const std::vector<float>& local = run.engine->frameTunings;
    // There is one local tuning per stored frame, so the two lists share their index.
    ASSERT_EQ (local.size(), run.engine->spectrumFrames.size());
    EXPECT_NEAR (local[30], 0.0f, 0.02f);               // well inside the first half
    EXPECT_NEAR (local[local.size() - 5], 1.0f / 6.0f, 0.02f); // well inside the second
    const float global = tuningOf (run.engine->tuning.mean);
    // The global tuning averages over both halves, so it must lie between 0 and 1/6, clear of each
    // by the tolerance used for the local values.
    EXPECT_GT (global, 0.02f);
    EXPECT_LT (global, 1.0f / 6.0f - 0.02f);
}
