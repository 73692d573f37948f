/*
 * Drives the whole recogniser as a host would and checks its descriptors, parameters, refusals and
 * the features of short synthetic songs. The helper analyse sets parameters on a fresh engine,
 * initialises it, feeds the signal and collects the result, in that order; tests that look at
 * inner state use AdapterRun or the engine directly. Feeding gathers one spectrum per step, and
 * the chords are decoded when the song is finished, so some settings still count after initialise.
 * Features are looked up by output number: 0 chords, 1 chord notes, 2 harmonic change, 3
 * log-likelihood.
 */
#include "TestSupport.h"

#include "recogniser/Chroma.h"
#include "recogniser/Salience.h"
#include "recogniser/Tuning.h"
#include "recogniser/Whitening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace RecogniserTest;

namespace
{
// Runs a signal through a fresh engine with the given parameters and
// returns every feature.
Vamp::Plugin::FeatureSet analyse (const std::vector<float>& signal,
                                  const std::vector<std::pair<std::string, float>>& parameters = {},
                                  const std::vector<std::pair<std::string, float>>& afterInitialise = {})
{
    AdapterRun run;
    for (const auto& [id, value] : parameters)
        run.adapter->setParameter (id, value);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that has to return one.
    EXPECT_TRUE (run.initialise());
    for (const auto& [id, value] : afterInitialise)
        run.adapter->setParameter (id, value);
    run.feed (signal);
    return run.finish();
}

std::vector<std::string> labels (const Vamp::Plugin::FeatureList& features)
{
    std::vector<std::string> result;
    for (const auto& f : features)
        result.push_back (f.label);
    return result;
}

std::vector<float> firstValues (const Vamp::Plugin::FeatureList& features)
{
    std::vector<float> result;
    // Chord features carry a label and no values, so at (0) would throw for output 0; this helper
    // is meant for the outputs with one value per feature.
    for (const auto& f : features)
        result.push_back (f.values.at (0));
    return result;
}
} // namespace

TEST (ChordRecogniser, describesItself)
{
    ChordRecogniser engine (sampleRate);
    EXPECT_EQ (engine.getIdentifier(), "chordrecogniser");
    EXPECT_EQ (engine.getName(), "Chord Recogniser");
    EXPECT_EQ (engine.getPluginVersion(), 5);
    EXPECT_EQ (engine.getVampApiVersion(), 2u);
    EXPECT_EQ (engine.getType(), "Feature Extraction Plugin");
    EXPECT_EQ (engine.getInputDomain(), Vamp::Plugin::FrequencyDomain);
    EXPECT_EQ (engine.getPreferredBlockSize(), 16384u);
    EXPECT_EQ (engine.getPreferredStepSize(), 2048u);
    EXPECT_EQ (engine.getMinChannelCount(), 1u);
    EXPECT_EQ (engine.getMaxChannelCount(), 1u);
    EXPECT_TRUE (engine.getPrograms().empty());
    EXPECT_EQ (engine.getCurrentProgram(), "");
    // With a start position of 0, rfind can match at the very beginning alone. This makes it a
    // test of the prefix that leaves the rest of the description free.
    EXPECT_EQ (engine.getDescription().rfind ("Provides a simple chord transcription based on NNLS chroma.", 0), 0u);
}

TEST (ChordRecogniser, parameterDescriptors)
{
    const ChordRecogniser engine (sampleRate);
    const auto parameters = engine.getParameterDescriptors();
    struct Expected
    {
        const char* id;
        const char* name;
        float min, max, defaultValue;
        bool quantized;
        float step;
        std::vector<std::string> valueNames;
    };
    const Expected expected[] = {
        { "useNNLS", "use approximate transcription (NNLS)", 0, 1, 1, true, 1, {} },
        { "rollon", "bass noise threshold", 0, 5, 0, true, 0.5f, {} },
        { "tuningmode", "tuning mode", 0, 1, 0, true, 1, { "global tuning", "local tuning" } },
        { "whitening", "spectral whitening", 0, 1, 1, false, 0, {} },
        { "s", "spectral shape", 0.5f, 0.9f, 0.7f, false, 0, {} },
        { "boostn", "boost N", 0, 1, 0.1f, false, 0, {} },
        { "usehartesyntax", "use Harte syntax", 0, 1, 0, true, 1, { "no", "yes" } },
    };
    // Fatal, since the loop indexes the returned list up to 6 and would otherwise read past a
    // shorter one.
    ASSERT_EQ (parameters.size(), 7u);
    for (size_t k = 0; k < 7; ++k)
    {
        const auto& p = parameters[k];
        const Expected& e = expected[k];
        EXPECT_EQ (p.identifier, e.id);
        EXPECT_EQ (p.name, e.name);
        EXPECT_EQ (p.minValue, e.min) << e.id;
        EXPECT_EQ (p.maxValue, e.max) << e.id;
        EXPECT_EQ (p.defaultValue, e.defaultValue) << e.id;
        EXPECT_EQ (p.isQuantized, e.quantized) << e.id;
        // The step has a meaning for quantized parameters only, so the 0 given in the other rows
        // is a filler and is not compared.
        if (e.quantized)
            EXPECT_EQ (p.quantizeStep, e.step) << e.id;
        EXPECT_EQ (p.valueNames, e.valueNames) << e.id;
        EXPECT_EQ (p.unit, std::string (e.id) == "rollon" ? "%" : "") << e.id;
        EXPECT_FALSE (p.description.empty()) << e.id;
        EXPECT_EQ (engine.getParameter (e.id), e.defaultValue) << e.id;
    }
    EXPECT_EQ (parameters[3].description, "Spectral whitening: no whitening - 0; whitening - 1.");
    EXPECT_EQ (parameters[6].description, "Use the chord syntax proposed by Harte");
}

TEST (ChordRecogniser, setAndGetParameters)
{
    ChordRecogniser engine (sampleRate);

    // The value is cut to a whole number towards zero: 0.7 becomes 0, and -1.9 becomes -1 rather
    // than -2. The result is not forced into the declared range of 0 to 1.
    engine.setParameter ("useNNLS", 0.7f);
    EXPECT_EQ (engine.getParameter ("useNNLS"), 0.0f);
    engine.setParameter ("useNNLS", -1.9f);
    EXPECT_EQ (engine.getParameter ("useNNLS"), -1.0f);

    // Whatever differs from 0 reads back as 1. NaN falls on that side because it compares unequal
    // to 0; a test for "greater than 0" would send it the other way.
    engine.setParameter ("tuningmode", 0.3f);
    EXPECT_EQ (engine.getParameter ("tuningmode"), 1.0f);
    engine.setParameter ("tuningmode", 0.0f);
    EXPECT_EQ (engine.getParameter ("tuningmode"), 0.0f);
    engine.setParameter ("tuningmode", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (engine.getParameter ("tuningmode"), 1.0f);

    // Stored as given, out of range or not.
    for (const char* id : { "whitening", "s", "boostn", "rollon", "usehartesyntax", "chromanormalize" })
    {
        // "chromanormalize" is stored and read back like the rest although the descriptor list
        // does not offer it.
        engine.setParameter (id, 7.25f);
        EXPECT_EQ (engine.getParameter (id), 7.25f) << id;
    }

    // Unknown identifiers, "preset" and wrong case change nothing and read 0.
    engine.setParameter ("preset", 3.0f);
    engine.setParameter ("Whitening", 1.0f);
    engine.setParameter ("nonsense", 1.0f);
    EXPECT_EQ (engine.getParameter ("preset"), 0.0f);
    EXPECT_EQ (engine.getParameter ("nonsense"), 0.0f);
    EXPECT_EQ (engine.getParameter ("Whitening"), 0.0f);
    EXPECT_EQ (engine.getParameter ("whitening"), 7.25f);
    EXPECT_EQ (engine.getParameter ("chromanormalize"), 7.25f);
}

TEST (ChordRecogniser, outputDescriptorsAndFeatureRate)
{
    ChordRecogniser engine (sampleRate);
    const float rate = 44100.0f / 2048.0f; // 21.533203 Hz
    EXPECT_NEAR (rate, 21.533203f, 1e-6f);
    // No step size has been passed yet, so the rate has to come from the default step of 2048.
    EXPECT_EQ (engine.getOutputDescriptors().at (0).sampleRate, rate); // before initialise
    ASSERT_TRUE (engine.initialise (1, 2048, 16384));

    const auto outputs = engine.getOutputDescriptors();
    ASSERT_EQ (outputs.size(), 4u);
    using Type = Vamp::Plugin::OutputDescriptor::SampleType;
    // A bin count of 0 means that the chord output speaks through its labels alone. The order of
    // the rows is also the numbering by which hosts find the features, so swapping two outputs
    // breaks every reader of the feature set.
    struct Expected { const char* id; const char* name; size_t bins; Type type; bool duration; };
    const Expected expected[] = {
        { "simplechord", "Chord Estimate", 0, Type::VariableSampleRate, false },
        { "chordnotes", "Note Representation of Chord Estimate", 1, Type::VariableSampleRate, true },
        { "harmonicchange", "Harmonic Change Value", 1, Type::FixedSampleRate, false },
        { "loglikelihood", "Log-Likelihood of Chord Estimate", 1, Type::FixedSampleRate, false },
    };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (outputs[k].identifier, expected[k].id);
        EXPECT_EQ (outputs[k].name, expected[k].name);
        EXPECT_TRUE (outputs[k].hasFixedBinCount);
        EXPECT_EQ (outputs[k].binCount, expected[k].bins);
        EXPECT_EQ (outputs[k].sampleType, expected[k].type);
        EXPECT_EQ (outputs[k].sampleRate, rate);
        EXPECT_EQ (outputs[k].hasDuration, expected[k].duration);
        EXPECT_TRUE (outputs[k].binNames.empty());
    }
    const auto& notes = outputs[1];
    EXPECT_EQ (notes.unit, "MIDI units");
    EXPECT_TRUE (notes.hasKnownExtents);
    EXPECT_EQ (notes.minValue, 0.0f);
    EXPECT_EQ (notes.maxValue, 127.0f);
    EXPECT_TRUE (notes.isQuantized);
    EXPECT_EQ (notes.quantizeStep, 1.0f);
    EXPECT_FALSE (outputs[0].hasKnownExtents);
    EXPECT_FALSE (outputs[3].isQuantized);
}

TEST (ChordRecogniser, refusesAnythingButOneChannel)
{
    for (size_t channels : { 0u, 2u })
    {
        ChordRecogniser engine (sampleRate);
        EXPECT_FALSE (engine.initialise (channels, 2048, 16384)) << channels;
    }
    // A rate of 0 gets through the constructor; the refusal comes from initialise, here with
    // arguments that are accepted at a usable rate.
    ChordRecogniser unusableRate (0.0f);
    EXPECT_FALSE (unusableRate.initialise (1, 2048, 16384));
}

TEST (ChordRecogniser, noFramesGiveNoFeatures)
{
    AdapterRun run;
    ASSERT_TRUE (run.initialise());
    // The map itself must be empty, without so much as an empty list for one of the four outputs.
    EXPECT_TRUE (run.finish().empty());

    // Frames without the dictionary of initialise are not decoded either.
    ChordRecogniser uninitialised (sampleRate);
    // A block of 16384 samples has 8193 frequency bins, from 0 up to half the sample rate, each
    // given as a real and an imaginary part: 2 * 8193 = 16386 floats.
    std::vector<float> frame (16386, 0.0f);
    const float* channels[1] = { frame.data() };
    EXPECT_TRUE (uninitialised.process (channels, Vamp::RealTime::zeroTime).empty());
    EXPECT_TRUE (uninitialised.getRemainingFeatures().empty());
}

TEST (ChordRecogniser, oneFrameSong)
{
    std::vector<float> signal;
    appendChord (signal, { 48, 60, 64, 67 }, 0.04); // shorter than one step
    AdapterRun run;
    ASSERT_TRUE (run.initialise());
    run.feed (signal);
    // 0.04 s is 1764 samples, less than the step of 2048, and must still yield a frame. Fatal
    // because that frame is read next.
    ASSERT_EQ (run.engine->spectrumFrames.size(), 1u);

    // The frame's "N" salience, assembled from the stages by hand.
    std::vector<float> spectrum = Recogniser::tunedSpectrum (
        run.engine->spectrumFrames[0].values, Recogniser::tuningShift (Recogniser::tuningOf (run.engine->tuning.mean)));
    // Tuning, whitening, chroma, salience: the order matters, since each stage works on the result
    // of the one before. The likelihood is compared exactly further down, so the settings here
    // have to equal the engine's defaults, such as 1 for whitening.
    Recogniser::whiten (spectrum, Recogniser::smoothingWindow(), 1.0f);
    bool warned = false;
    std::ostringstream diagnostics;
    const std::vector<double> salience = Recogniser::chordSalience (
        Recogniser::chromaOf (spectrum, run.engine->noteTemplates, true), run.engine->chordProfiles, warned, diagnostics);

    Vamp::Plugin::FeatureSet set = run.finish();
    // Decoding starts on "N", and a closing "N" is added at the last frame. With a single frame
    // the two fall on the same time.
    ASSERT_EQ (set[0].size(), 2u);
    for (const auto& f : set[0])
    {
        EXPECT_EQ (f.label, "N");
        EXPECT_EQ (f.timestamp, Vamp::RealTime::zeroTime);
    }
    // Indexing with [] gives an empty list for an output that sent nothing, so this holds whether
    // or not the key exists.
    EXPECT_TRUE (set[1].empty());
    ASSERT_EQ (set[2].size(), 1u);
    // Harmonic change compares a frame with its successor; the last frame has none and reports 0.
    EXPECT_EQ (set[2][0].values, std::vector<float> { 0.0f });
    ASSERT_EQ (set[3].size(), 1u);
    // All initial belief sits on "N", so only its salience survives frame 0, and the factor that
    // scales it back to 1 is 1 / salience[216]. Writing the logarithm of that quotient, and not
    // the shorter log (salience[216]), keeps the rounding identical for the exact comparison.
    EXPECT_EQ (set[3][0].values, std::vector<float> { -(float) std::log (1.0 / salience[216]) });
    EXPECT_NE (salience[216], 1.0 / 217.0); // the chord is heard
}

TEST (ChordRecogniser, silenceStaysOnNoChord)
{
    const std::vector<float> silence (44100, 0.0f);
    Vamp::Plugin::FeatureSet set = analyse (silence);
    const size_t frames = set[3].size();
    // 44100 / 2048 is about 21.5, and the incomplete step at the end counts as a frame.
    EXPECT_EQ (frames, 22u);

    EXPECT_EQ (labels (set[0]), (std::vector<std::string> { "N", "N" }));
    EXPECT_EQ (set[0][1].timestamp, set[3].back().timestamp);
    EXPECT_TRUE (set[1].empty());
    EXPECT_EQ (set[2].size(), frames);
    // Every chord equally likely: the first frame's normaliser is 1/217.
    EXPECT_NEAR (set[3][0].values[0], std::log (1.0 / 217.0), 1e-5);
    // The beliefs add up to at most 1 before scaling, so the scale factor is at least 1 and minus
    // its logarithm is at most 0.
    for (float v : firstValues (set[3]))
        EXPECT_LE (v, 0.0f);
}

TEST (ChordRecogniser, resetForgetsTheFramesButKeepsTheSetup)
{
    AdapterRun run;
    ASSERT_TRUE (run.initialise());
    run.feed (sine (440.0, 0.5));
    // Remembered for comparison after reset. Kernel and labels belong to the setup, which has to
    // outlive a reset because a host may go on to the next song without initialising again.
    const size_t kernelSize = run.engine->kernel.weights.size();
    run.adapter->reset();
    EXPECT_EQ (run.engine->framesSeen, 0);
    EXPECT_TRUE (run.engine->spectrumFrames.empty());
    EXPECT_TRUE (run.engine->frameTunings.empty());
    EXPECT_EQ (run.engine->tuning.mean[0], 0.0f);
    EXPECT_EQ (run.engine->tuning.recent[0], 0.0f);
    EXPECT_EQ (run.engine->kernel.weights.size(), kernelSize);
    EXPECT_EQ (run.engine->chordLabels.size(), 217u);
    // Finishing right after reset must act as if nothing had been fed: the half second of sine
    // leaves no chord behind.
    EXPECT_TRUE (run.finish().empty());
}

TEST (ChordRecogniser, dictionaryParametersCountOnlyBeforeInitialise)
{
    std::vector<float> signal;
    appendChord (signal, { 48, 60, 64, 67 }, 1.0);

    const auto before = analyse (signal, { { "usehartesyntax", 1.0f } });
    // These three shape the chord labels, chord profiles and note templates, which are built once
    // by initialise. Changed later, they must leave labels and likelihoods exactly as in the plain
    // run.
    const auto after = analyse (signal, {}, { { "usehartesyntax", 1.0f }, { "boostn", 1.0f }, { "s", 0.9f } });
    const auto plain = analyse (signal);
    // The results are const, and a const map offers at but not [].
    EXPECT_EQ (labels (before.at (0)), (std::vector<std::string> { "N", "C", "N" }));
    EXPECT_EQ (labels (after.at (0)), labels (plain.at (0)));
    EXPECT_EQ (firstValues (after.at (3)), firstValues (plain.at (3)));

    // The per-song settings are read at the end and do change the result.
    for (const auto& [id, value] : { std::pair { "useNNLS", 0.0f }, std::pair { "whitening", 0.0f },
                                     std::pair { "rollon", 5.0f }, std::pair { "tuningmode", 1.0f } })
    {
        // The likelihood is compared and not the labels, because a setting can shift the saliences
        // while the same chord still wins.
        const auto changed = analyse (signal, {}, { { id, value } });
        EXPECT_NE (firstValues (changed.at (3)), firstValues (plain.at (3))) << id;
    }
}

// Chord values too large to score are clipped with a warning. The warning is
// kept for the host, never printed: the recogniser runs inside programs whose
// terminal shows their own progress.
TEST (ChordRecogniser, keepsItsWarningsOffTheTerminal)
{
    std::vector<float> signal;
    appendChord (signal, { 48, 60, 64, 67 }, 2.0);
    for (auto& s : signal)
        s *= 40.0f; // far beyond full scale, and unwhitened below

    AdapterRun run;
    run.adapter->setParameter ("whitening", 0.0f);
    ASSERT_TRUE (run.initialise());
    run.feed (signal);
    // The capture surrounds finish alone, which is where the collected frames are scored and the
    // warning arises.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    run.finish();
    // Both captures end before the first EXPECT, so a failure message reaches the real terminal.
    const auto printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

    EXPECT_EQ (printed, "");
    // Silence on the terminal would also result if no value had been extreme. Finding the text in
    // the engine's diagnostics shows that the warning was raised and kept.
    EXPECT_EQ (run.engine->diagnostics().rfind ("WARNING: interim chroma contains extreme chord value ", 0), 0u)
        << run.engine->diagnostics();
}
