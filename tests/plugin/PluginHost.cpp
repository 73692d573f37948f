/*
 * Finds the built bundle of a format, makes a prepared instance of it, sets its parameters and
 * sends audio through it under a simulated transport; the rest makes test songs and state
 * fixtures. describe() and instantiate() reach JUCE's formats through one pointer, which the
 * Formats constructor sets and its destructor clears, so a Formats must be alive before they are
 * called. instantiate() builds on describe(), and writeStateFixtures() chains instantiate(),
 * setParameter() and play() before it reads the state. A failure comes back as a null, false or
 * empty result, in most places with the reason in a text.
 */
#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace PluginHost
{
    namespace
    {
        // Not owned. It is null outside the life of a Formats, which describe() checks. One
        // Formats at a time: a second would replace the pointer, and the first of them to go would
        // null it for both.
        Formats* current = nullptr;

        // Both formats are bundles, that is, folders, which is why describe() tests for a
        // directory and not for a file.
        juce::File bundle (Format format)
        {
            return format == Format::vst3 ? pluginFolder().getChildFile ("VST3/vorla-chord.vst3")
                                          : pluginFolder().getChildFile ("LV2/vorla-chord.lv2");
        }
    }

    // The text also goes into the fixture file names, in lower case, so changing it would leave
    // the committed state files unfound.
    const char* formatName (Format format)
    {
        return format == Format::vst3 ? "VST3" : "LV2";
    }

    Formats::Formats()
        : vst3 (std::make_unique<juce::VST3PluginFormat>()),
          lv2 (std::make_unique<juce::LV2PluginFormat>())
    {
        // Set last, when both formats exist, so what reads the pointer finds them ready to use.
        current = this;
    }

    Formats::~Formats()
    {
        // From here on describe() answers with its error instead of reaching into a destroyed
        // format.
        current = nullptr;
    }

    juce::AudioPluginFormat& Formats::get (Format format)
    {
        return format == Format::vst3 ? *vst3 : *lv2;
    }

    juce::File pluginFolder() { return juce::File (VORLA_PLUGIN_DIR); }
    juce::String pluginUri() { return VORLA_PLUGIN_URI; }
    juce::String pluginVersion() { return VORLA_PLUGIN_VERSION; }
    juce::File dataFolder() { return juce::File (VORLA_PLUGIN_DATA); }

    // Succeeds with exactly one plug-in found; none or several is an error that gives the count.
    juce::PluginDescription describe (Format format, juce::String& error)
    {
        if (current == nullptr)
        {
            error = "no host formats (PluginHost::Formats is made by main)";
            return {};
        }
        // Checked before scanning, so that a build that was not made is told apart from a bundle
        // in which no plug-in is found.
        if (! bundle (format).isDirectory())
        {
            error = "no bundle at " + bundle (format).getFullPathName();
            return {};
        }

        auto& pluginFormat = current->get (format);
        juce::OwnedArray<juce::PluginDescription> found;
        if (format == Format::vst3)
        {
            pluginFormat.findAllTypesForFile (found, bundle (format).getFullPathName());
        }
        else
        {
            // Only the build's folder, never the machine's own LV2 folders:
            // an installed copy must not stand in for the one just built.
            pluginFormat.searchPathsForPlugins (juce::FileSearchPath (bundle (format).getParentDirectory().getFullPathName()),
                                                false, false);
            // LV2 goes by URI where VST3 goes by file path. The URI is looked up among the bundles
            // the search above has loaded, so the search has to come first.
            pluginFormat.findAllTypesForFile (found, pluginUri());
        }

        if (found.size() != 1)
        {
            error = juce::String (found.size()) + " plug-ins found in " + bundle (format).getFullPathName();
            return {};
        }
        // Returned as a copy, because `found` deletes its descriptions on the way out.
        return *found[0];
    }

    // The order matters: describe, create, set the layout, then prepare. On a failure the
    // half-made instance is destroyed with the unique_ptr.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (Format format, int channels, double rate, int maxBlock,
                                                            juce::String& error)
    {
        const auto description = describe (format, error);
        // An empty name is how describe() reports failure, and `error` is already filled. Getting
        // past this also means `current` is not null below.
        if (description.name.isEmpty())
            return {};

        auto instance = current->get (format).createInstanceFromDescription (description, rate, maxBlock, error);
        if (instance == nullptr)
        {
            error = "could not make an instance: " + error;
            return {};
        }

        // Every count but 1 asks for stereo, so callers should pass 1 or 2.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // Done before prepareToPlay, since a JUCE processor's buses are meant to change while it
        // is not prepared.
        if (! instance->setBusesLayout (layout))
        {
            error = "the plug-in refuses " + juce::String (channels) + " channel(s) in and out";
            return {};
        }

        // prepareToPlay does not itself store the rate and block size that getSampleRate() and
        // getBlockSize() report, so they are set first.
        instance->setRateAndBufferSizeDetails (rate, maxBlock);
        instance->prepareToPlay (rate, maxBlock);
        return instance;
    }

    juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        // VST3 hosts know JUCE's parameters by a hash of the id (JUCE's
        // wrapper clears the top bit, as Studio One asks); LV2 hosts by the
        // parameter's URI, which ends in the id.
        const auto hash = (juce::uint32) id.hashCode();
        // Both forms are compared as decimal text. A hash of 0x80000001 gives "2147483649" and,
        // without its top bit, "1"; with the top bit already clear the two are the same.
        const juce::StringArray vst3Ids { juce::String (hash), juce::String (hash & 0x7fffffffu) };

        for (auto* p : instance.getParameters())
        {
            // A parameter that is not of the hosted kind has no id to compare, so it is passed
            // over.
            const auto hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            if (hosted == nullptr)
                continue;
            const auto hostId = hosted->getParameterID();
            // The separator before the id keeps a longer name from matching: "bpm" fits a URI
            // ending in ":bpm" but not one ending in "hostbpm". The first match wins, and the
            // pointer still belongs to the instance.
            if (vst3Ids.contains (hostId) || hostId == id || hostId.endsWith (":" + id) || hostId.endsWith ("#" + id)
                || hostId.endsWith ("/" + id))
                return p;
        }
        return nullptr;
    }

    bool setParameter (juce::AudioPluginInstance& instance, const juce::String& id, float normalised)
    {
        auto* p = parameter (instance, id);
        if (p == nullptr)
            return false;
        // Hosts bracket a change in a gesture; the begin and the end must stay paired around the
        // new value.
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
        return true;
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> PlayHead::getPosition() const
    {
        // Seconds, quarters and bar start are all worked out from timeInSamples, so they cannot
        // disagree with each other.
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (timeInSamples);
        info.setTimeInSeconds ((double) timeInSamples / sampleRate);
        info.setPpqPosition (ppqPosition());
        // A 4/4 bar is four quarters long. At quarter 17.5, 17.5 / 4 = 4.375, floored to 4, gives
        // a bar start of 16.
        info.setPpqPositionOfLastBarStart (std::floor (ppqPosition() / 4.0) * 4.0);
        info.setIsPlaying (playing);
        info.setIsRecording (false);
        info.setIsLooping (false);
        return info;
    }

    // A stopped transport keeps its place while blocks go on flowing, so a test can wait in
    // silence and then start from the position it set.
    void PlayHead::advance (int frames)
    {
        if (playing)
            timeInSamples += frames;
    }

    juce::AudioBuffer<float> play (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                   PlayHead& playHead, const std::vector<int>& blocks)
    {
        const int channels = input.getNumChannels();
        const int total = input.getNumSamples();
        juce::AudioBuffer<float> output (channels, total);
        // Made for the largest size up front, so later blocks fit without a new allocation.
        // `blocks` needs at least one entry, sizes above zero, and none larger than the instance
        // was prepared for.
        juce::AudioBuffer<float> block (channels, *std::max_element (blocks.begin(), blocks.end()));
        juce::MidiBuffer midi;

        // The instance keeps a bare pointer to the caller's play head, hence the reset to nullptr
        // after the loop.
        instance.setPlayHead (&playHead);
        size_t next = 0;
        for (int done = 0; done < total;)
        {
            // The last block is cut to what is left: 1000 frames in blocks of 512 go through as
            // 512 and 488.
            const int frames = std::min (blocks[next++ % blocks.size()], total - done);
            // A host's buffer is reused from block to block: no stale sample
            // of the last one may survive into this one.
            block.setSize (channels, frames, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, input, ch, done, frames);

            // The plug-in works in place: `block` carries the input in and the output back.
            instance.processBlock (block, midi);
            // Whatever MIDI the plug-in put out must not be fed back to it with the next block.
            midi.clear();

            for (int ch = 0; ch < channels; ++ch)
                output.copyFrom (ch, done, block, ch, 0, frames);
            // Moved on after the block, so that during processBlock the position is that of the
            // block's first sample.
            playHead.advance (frames);
            done += frames;
        }
        instance.setPlayHead (nullptr);
        return output;
    }

    juce::AudioBuffer<float> renderSong (int channels, double rate, double seconds)
    {
        // C, Am, F, G, a chord a second, the upper channel an octave higher.
        const double chords[4][3] = { { 261.63, 329.63, 392.00 }, { 220.00, 261.63, 329.63 },
                                      { 174.61, 220.00, 261.63 }, { 196.00, 246.94, 293.66 } };
        const int frames = (int) (seconds * rate);
        juce::AudioBuffer<float> song (channels, frames);
        // The fixed seed gives the same noise on every run, so a failing comparison can be
        // repeated.
        juce::Random noise (20260101);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = song.getWritePointer (ch);
            for (int k = 0; k < frames; ++k)
            {
                const double t = k / rate;
                // Whole seconds choose the chord: at t = 4.2, 4 % 4 = 0, the first chord again.
                const auto& chord = chords[(int) t % 4];
                double value = 0.0;
                for (double f : chord)
                    value += std::sin (juce::MathConstants<double>::twoPi * f * (ch + 1) * t);
                // Three sines at 0.25 plus noise of at most 0.005 stay within 0.755, well below
                // full scale.
                out[k] = (float) (0.25 * value + 0.01 * (noise.nextDouble() - 0.5));
            }

            const float awkward[] = { -0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                                      std::numeric_limits<float>::min() / 2.0f, 1.0f, -1.0f,
                                      std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() };
            const int n = (int) std::size (awkward);
            // Overwrites the first frames, turned by one place per channel: channel 0 starts with
            // -0.0 and channel 1 with the smallest subnormal. Swapped or duplicated channels
            // therefore show up at once.
            for (int k = 0; k < n && k < frames; ++k)
                out[k] = awkward[(size_t) ((k + ch) % n)];
        }
        return song;
    }

    bool renderWithSox (const juce::File& wav, int bits, juce::String& error)
    {
        const auto run = [&error] (const juce::StringArray& command)
        {
            juce::ChildProcess sox;
            // Only stderr is collected, because that is where sox writes its complaints.
            if (! sox.start (command, juce::ChildProcess::wantStdErr))
            {
                error = "cannot start sox";
                return false;
            }
            // Reads until sox closes its output, so the exit code asked for next is that of a
            // finished process.
            const auto said = sox.readAllProcessOutput();
            if (sox.getExitCode() != 0)
            {
                error = command.joinIntoString (" ") + ": " + said;
                return false;
            }
            return true;
        };

        // The parts and the mono mix are left beside `wav`, so the caller should give a folder it
        // clears away.
        const auto folder = wav.getParentDirectory();
        const juce::StringArray chords[] = { { "130.81", "261.63", "329.63", "392.00" }, { "110.00", "220.00", "261.63", "329.63" },
                                             { "87.31", "174.61", "220.00", "261.63" }, { "98.00", "196.00", "246.94", "293.66" } };
        juce::StringArray join { "sox" };
        // Four parts of 1.5 seconds make a song of 6 seconds. sox joins its input files in the
        // order given, so the order of `join` is the order of the chords.
        for (int i = 0; i < 4; ++i)
        {
            const auto part = folder.getChildFile ("part" + juce::String (i) + ".wav").getFullPathName();
            juce::StringArray command { "sox", "-n", "-r", "44100", "-c", "1", "-b", "32", "-e", "floating-point", part, "synth", "1.5" };
            for (const auto& f : chords[i])
                command.addArray ({ "pluck", f });
            // Each pluck above is a channel of its own; "remix -" mixes them down to one.
            command.addArray ({ "remix", "-" });
            if (! run (command))
                return false;
            join.add (part);
        }
        const auto mono = folder.getChildFile ("mono.wav").getFullPathName();
        join.add (mono);
        if (! run (join))
            return false;

        juce::StringArray stereo { "sox", mono, "-c", "2" };
        stereo.addArray (bits == 16 ? juce::StringArray { "-b", "16", "-e", "signed-integer" }
                                    : juce::StringArray { "-b", "32", "-e", "floating-point" });
        // The gain comes after the remix, so it scales both channels together. It sets the peak at
        // -0.5 dB, which leaves headroom when the samples are turned into 16 bits.
        stereo.addArray ({ wav.getFullPathName(), "remix", "1", "1v-0.8", "gain", "-n", "-0.5" });
        return run (stereo);
    }

    juce::AudioBuffer<float> readWav (const juce::File& wav)
    {
        juce::WavAudioFormat format;
        // The reader takes over the released stream, and the `true` has it deleted too if no
        // reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        if (! reader->read (&samples, 0, samples.getNumSamples(), 0, true, true))
            return {};
        return samples;
    }

    // A value is (wanted - low) / (high - low): transpose (-2 + 24) / 48 = 22/48, bpm (97.5 - 20)
    // / 280 = 77.5/280. The committed fixtures are checked against this list, so changing a value
    // here makes them fail.
    std::vector<std::pair<juce::String, float>> fixtureParameters()
    {
        // Normalised values on each parameter's own steps: capo 3 of 0..12,
        // transpose -2 of -24..24, 97.5 BPM of 20..300, the ukulele (second
        // of three), the simplified reading on, a count-in on.
        return { { "capo", 3.0f / 12.0f },
                 { "transpose", 22.0f / 48.0f },
                 { "bpm", 77.5f / 280.0f },
                 { "instrument", 0.5f },
                 { "simplify", 1.0f },
                 { "countIn", 1.0f } };
    }

    // Version "0.5.0" and VST3 give state-0.5.0-vst3.bin. The restore test searches by this
    // pattern, so the two must change together.
    juce::File stateFixture (const juce::File& folder, const juce::String& version, Format format)
    {
        return folder.getChildFile ("state-" + version + "-" + juce::String (formatName (format)).toLowerCase() + ".bin");
    }

    // Stops at the first error; a fixture already written for the format before it stays on disk.
    juce::String writeStateFixtures (const juce::File& folder)
    {
        juce::StringArray written;
        for (auto format : { Format::vst3, Format::lv2 })
        {
            juce::String error;
            auto instance = instantiate (format, 2, 44100.0, 512, error);
            if (instance == nullptr)
                return "error: " + juce::String (formatName (format)) + ": " + error;
            for (const auto& [id, value] : fixtureParameters())
                if (! setParameter (*instance, id, value))
                    return "error: " + juce::String (formatName (format)) + " has no parameter " + id;

            // The values reach an LV2 plug-in with the next block.
            PlayHead playHead;
            play (*instance, juce::AudioBuffer<float> (2, 512), playHead, { 512 });

            juce::MemoryBlock state;
            instance->getStateInformation (state);
            instance->releaseResources();
            const auto file = stateFixture (folder, pluginVersion(), format);
            // An existing folder is fine, and a fixture of the same version and format is
            // overwritten.
            if (! folder.createDirectory() || ! file.replaceWithData (state.getData(), state.getSize()))
                return "error: cannot write " + file.getFullPathName();
            written.add (file.getFullPathName() + " (" + juce::String ((int) state.getSize()) + " bytes)");
        }
        return written.joinIntoString ("\n");
    }
}
