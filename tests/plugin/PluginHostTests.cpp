/*
 * Runs the same checks on the VST3 and the LV2 build: how the plug-in describes itself, which
 * layouts it takes, that audio passes through unchanged, and that saved state restores. The tests
 * get a prepared instance from make() and send audio through it with PluginHost::play(). After
 * parameters or state are set, settle() keeps blocks flowing until the host sees the expected
 * values, since they may arrive late. The state tests take their values from fixtureParameters(),
 * the same list the committed state files are written from.
 */
#include "PluginHost.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <cstring>

using PluginHost::Format;

namespace
{
    // GetParam() picks the format. Instances are prepared for maxBlock frames, so no block a test
    // plays may be longer.
    class HostedPlugin : public ::testing::TestWithParam<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> make (int channels = 2, double rate = 44100.0)
        {
            juce::String error;
            // gtest's ASSERT macros need a function returning void, so a failure is only recorded
            // here and null is returned. Each caller has to check for null before using the
            // instance.
            auto instance = PluginHost::instantiate (GetParam(), channels, rate, maxBlock, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        // Blocks of silence until `done` holds: an LV2 plug-in reports its
        // parameters to the host from its audio callback, and either format
        // may report from the plug-in's own message thread, which the host
        // hears on its message thread.
        static bool settle (juce::AudioPluginInstance& instance, const std::function<bool()>& done)
        {
            // Kept outside the lambda, so the transport runs on from round to round instead of
            // jumping back to zero.
            PluginHost::PlayHead playHead;
            return MessagePump::until ([&]
            {
                // One short block for each try; its width follows the instance, so mono and stereo
                // both work.
                PluginHost::play (instance, juce::AudioBuffer<float> (instance.getTotalNumInputChannels(), 256), playHead, { 256 });
                return done();
            });
        }

        static juce::MemoryBlock state (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock block;
            instance.getStateInformation (block);
            return block;
        }

        // The tolerance takes up float rounding but not a wrong step: 0.0001 is 0.028 BPM on the
        // 280 BPM range, while one transpose step is 1/48, about 0.02.
        static bool holdsFixtureValues (juce::AudioPluginInstance& instance)
        {
            for (const auto& [id, value] : PluginHost::fixtureParameters())
            {
                auto* p = PluginHost::parameter (instance, id);
                if (p == nullptr || std::abs (p->getValue() - value) > 1.0e-4f)
                    return false;
            }
            return true;
        }

        // Text for failure messages: each parameter as the host sees it now, next to the value
        // that was wanted.
        static juce::String values (juce::AudioPluginInstance& instance)
        {
            juce::StringArray text;
            for (const auto& [id, value] : PluginHost::fixtureParameters())
                if (auto* p = PluginHost::parameter (instance, id))
                    text.add (id + "=" + juce::String (p->getValue()) + " (wanted " + juce::String (value) + ")");
                else
                    text.add (id + " missing");
            return text.joinIntoString (", ");
        }

        static constexpr int maxBlock = 1024;
    };

    // createTempFile only picks an unused name, so the constructor makes the folder. The
    // destructor also runs when an ASSERT leaves the test early, and takes sox's intermediate
    // files with it.
    struct ScratchFolder
    {
        ScratchFolder() { dir.createDirectory(); }
        ~ScratchFolder() { dir.deleteRecursively(); }
        const juce::File dir = juce::File::createTempFile ("plugin-songs");
    };

    // The formats whose plug-in offers both layouts; an LV2 plug-in's ports
    // are fixed in its manifest, and JUCE writes the default (stereo) one.
    std::vector<int> layouts (Format format)
    {
        return format == Format::vst3 ? std::vector<int> { 1, 2 } : std::vector<int> { 2 };
    }
}

TEST_P (HostedPlugin, DescribesItselfAsVorlaChordWithoutMidi)
{
    juce::String error;
    const auto description = PluginHost::describe (GetParam(), error);
    // When the plug-in is not found the name is empty, so the test stops here and prints the
    // reason.
    ASSERT_EQ (description.name, "VORLA Chord") << error;
    EXPECT_EQ (description.manufacturerName, "VORLA");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    // JUCE's LV2 host leaves the version out (lv2_validate.sh reads it from
    // the manifest); the VST3 factory states it.
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, PluginHost::pluginVersion());
        EXPECT_EQ (description.category, "Fx|Analyzer");
    }

    auto instance = make();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "VORLA Chord");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    // These ids must resolve in either format, though VST3 finds them by hash and LV2 by the end
    // of the URI.
    for (const auto* id : { "bpm", "capo", "transpose", "instrument", "simplify", "metronome" })
        EXPECT_NE (PluginHost::parameter (*instance, id), nullptr) << id;
}

TEST_P (HostedPlugin, TakesMonoAndStereoButNotAMismatchedPair)
{
    // Mono is tried where the format offers it; make() has already had the layout accepted, and
    // the counts confirm that it took effect.
    for (int channels : layouts (GetParam()))
    {
        auto instance = make (channels);
        ASSERT_NE (instance, nullptr) << channels << " channel(s)";
        EXPECT_EQ (instance->getTotalNumInputChannels(), channels);
        EXPECT_EQ (instance->getTotalNumOutputChannels(), channels);
    }

    // A host changes layouts while the plug-in is not processing; only then
    // does JUCE's VST3 host ask the plug-in instead of assuming.
    auto instance = make (2);
    ASSERT_NE (instance, nullptr);
    instance->releaseResources();
    juce::AudioProcessor::BusesLayout mismatched;
    mismatched.inputBuses.add (juce::AudioChannelSet::mono());
    mismatched.outputBuses.add (juce::AudioChannelSet::stereo());
    // This asks without applying, so the stereo instance can be asked about the surround layout
    // next.
    EXPECT_FALSE (instance->checkBusesLayoutSupported (mismatched));
    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (instance->checkBusesLayoutSupported (surround));
}

TEST_P (HostedPlugin, PassesASongThroughBitForBitUnderAPlayingTransport)
{
    for (int channels : layouts (GetParam()))
    {
        for (double rate : { 44100.0, 48000.0 })
        {
            // Names the combination in a failure message, since the same checks run for several
            // channel counts and rates.
            SCOPED_TRACE (juce::String (channels) + " channel(s) at " + juce::String (rate) + " Hz");
            auto instance = make (channels, rate);
            ASSERT_NE (instance, nullptr);

            // 4.5 seconds takes in all four chords and the return to the first: 198450 frames at
            // 44100 Hz, 216000 at 48000 Hz.
            const auto song = PluginHost::renderSong (channels, rate, 4.5);
            PluginHost::PlayHead playHead;
            playHead.sampleRate = rate;
            playHead.bpm = 97.0;
            // Block sizes a host really uses, odd ones and single samples among them.
            const auto heard = PluginHost::play (*instance, song, playHead, { 512, 480, 1, maxBlock, 333, 64, 7 });

            // play() advances the head by the frames it has processed, so equality shows that the
            // whole song went through, the shortened last block included.
            EXPECT_EQ (playHead.timeInSamples, song.getNumSamples());
            // Compared as bytes because == on floats takes -0.0 and 0.0 as equal and would miss a
            // lost sign.
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_EQ (std::memcmp (heard.getReadPointer (ch), song.getReadPointer (ch),
                                        sizeof (float) * (size_t) song.getNumSamples()), 0)
                    << "channel " << ch << " differs";
            instance->releaseResources();
        }
    }
}

TEST_P (HostedPlugin, PassesSongFilesRenderedBySoxThroughBitForBit)
{
    const ScratchFolder folder;
    ASSERT_TRUE (folder.dir.isDirectory());
    // The 16-bit file is read back as floats too, so both runs send float samples to the plug-in.
    for (int bits : { 32, 16 })
    {
        SCOPED_TRACE (juce::String (bits) + "-bit WAV");
        const auto wav = folder.dir.getChildFile ("song" + juce::String (bits) + ".wav");
        juce::String error;
        ASSERT_TRUE (PluginHost::renderWithSox (wav, bits, error)) << error;
        const auto song = PluginHost::readWav (wav);
        ASSERT_EQ (song.getNumChannels(), 2);
        // The rendered song is 6 seconds, 264600 frames, against a limit of 220500. Without this
        // check an empty or cut-off file could pass the comparison below with little or nothing
        // compared.
        ASSERT_GT (song.getNumSamples(), 44100 * 5);

        auto instance = make (2);
        ASSERT_NE (instance, nullptr);
        PluginHost::PlayHead playHead;
        const auto heard = PluginHost::play (*instance, song, playHead, { 441, maxBlock, 128 });
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (heard.getReadPointer (ch), song.getReadPointer (ch),
                                    sizeof (float) * (size_t) song.getNumSamples()), 0)
                << "channel " << ch << " differs";
        instance->releaseResources();
    }
}

TEST_P (HostedPlugin, StateSavedByOneInstanceRestoresInAnother)
{
    auto first = make();
    auto second = make();
    ASSERT_TRUE (first != nullptr && second != nullptr);
    // Taken before anything is changed, to compare with the saved state further down.
    const auto fresh = state (*second);

    for (const auto& [id, value] : PluginHost::fixtureParameters())
        ASSERT_TRUE (PluginHost::setParameter (*first, id, value)) << id;
    // Waits before saving, because an LV2 plug-in receives the new values with a block; a state
    // read at once could still hold the old ones.
    ASSERT_TRUE (settle (*first, [&] { return holdsFixtureValues (*first); })) << values (*first);
    const auto saved = state (*first);
    ASSERT_GT (saved.getSize(), 0u);
    // If the two were equal, restoring `saved` would prove nothing.
    EXPECT_NE (saved, fresh) << "the changed parameters are not in the state";

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (settle (*second, [&] { return holdsFixtureValues (*second); })) << values (*second);
    // The whole block must match byte for byte, so saving a restored state has to be repeatable;
    // anything that differs between two saves, such as a time, would fail here.
    EXPECT_EQ (state (*second), saved);
}

TEST_P (HostedPlugin, StateSavedByEarlierVersionsStillRestores)
{
    // Keeps each format to its own files, such as "-lv2.bin", since the two hosts wrap the state
    // differently.
    const auto suffix = "-" + juce::String (PluginHost::formatName (GetParam())).toLowerCase() + ".bin";
    const auto fixtures = PluginHost::dataFolder().findChildFiles (juce::File::findFiles, false, "state-*" + suffix);
    // With no files the loop below would run zero times and the test would pass unchecked.
    ASSERT_FALSE (fixtures.isEmpty()) << "no state fixtures in " << PluginHost::dataFolder().getFullPathName();
    // Names one version outright, so that losing this file is noticed even while others still
    // match the pattern.
    EXPECT_TRUE (PluginHost::stateFixture (PluginHost::dataFolder(), "0.5.0", GetParam()).existsAsFile());

    for (const auto& file : fixtures)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock saved;
        ASSERT_TRUE (file.loadFileAsData (saved));

        auto instance = make();
        ASSERT_NE (instance, nullptr);
        // Were the values there from the start, the check after setStateInformation would pass
        // with nothing restored.
        ASSERT_FALSE (holdsFixtureValues (*instance)) << "a fresh instance already has the saved values";
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (settle (*instance, [&] { return holdsFixtureValues (*instance); })) << values (*instance);
    }
}

// Each test runs once per format, with "VST3" or "LV2" at the end of its name; gtest allows only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (PluginHost::formatName (info.param)); });
