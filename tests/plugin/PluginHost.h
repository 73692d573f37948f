#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// A small plug-in host for the tests. It loads the built plug-in files
// through JUCE's own hosting (VST3 and LV2) and never links the engine, so it
// sees the plug-in as a DAW does: a description, buses, parameters found by
// id, blocks of audio under a play head, and state blocks.
//
// The plug-in brings its own copy of JUCE, with its own message thread (see
// ARCHITECTURE.md); whatever it reports back to the host may arrive on that
// thread, so the tests wait for conditions (MessagePump), never for a time.
//
// The host opens no plug-in window: with two copies of JUCE in the process,
// each setting and restoring Xlib's process-wide error handler, Xlib's default
// handler was in force when the host's first window on Xvfb (no window
// manager, so no WM_STATE atom) asked for WM_STATE, and the BadAtom ended the
// process (JUCE 7.0.5, both formats). The window is checked in jalv instead
// (lv2_editor_jalv.sh).
namespace PluginHost
{
    enum class Format { vst3, lv2 };
    const char* formatName (Format);
    // Names the format in test names and messages.
    inline void PrintTo (Format format, std::ostream* out) { *out << formatName (format); }

    // JUCE's VST3 and LV2 formats for the whole run (an LV2 instance keeps
    // referring to its format's tables): made by main on the message thread,
    // after JUCE is up, and gone before JUCE shuts down.
    class Formats
    {
    public:
        Formats();
        ~Formats();
        juce::AudioPluginFormat& get (Format);

    private:
        std::unique_ptr<juce::AudioPluginFormat> vst3, lv2;
    };

    // Where the build put the bundles, the plug-in's LV2 URI and version, and
    // the committed state fixtures (tests/plugin/data).
    juce::File pluginFolder();
    juce::String pluginUri();
    juce::String pluginVersion();
    juce::File dataFolder();

    // The built plug-in as the host's format describes it; an empty name and
    // the reason in `error` when it cannot be found.
    juce::PluginDescription describe (Format, juce::String& error);

    // A new instance with `channels` (1 or 2) in and out, prepared for `rate`
    // and blocks of up to `maxBlock`; nullptr and the reason in `error` when
    // the plug-in cannot be made or refuses the layout.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (Format, int channels, double rate, int maxBlock,
                                                            juce::String& error);

    // The host's parameter for one of the plug-in's own parameter ids
    // ("capo", "capture"), or nullptr.
    juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance&, const juce::String& id);
    // Sets it as a host's automation does (normalised 0..1); false when the id is unknown.
    bool setParameter (juce::AudioPluginInstance&, const juce::String& id, float normalised);

    // The transport a DAW reports to its plug-ins. A test sets it; play()
    // moves it on by every block, as a playing host does.
    class PlayHead : public juce::AudioPlayHead
    {
    public:
        double sampleRate = 44100.0;
        double bpm = 120.0;
        bool playing = true;
        juce::int64 timeInSamples = 0;

        double ppqPosition() const { return (double) timeInSamples / sampleRate * bpm / 60.0; }
        juce::Optional<PositionInfo> getPosition() const override;
        void advance (int frames);
    };

    // Feeds `input` through the instance block by block (the sizes in
    // `blocks`, taken in turn) with the play head moving on; returns what the
    // plug-in gave back.
    juce::AudioBuffer<float> play (juce::AudioPluginInstance&, const juce::AudioBuffer<float>& input,
                                   PlayHead&, const std::vector<int>& blocks);

    // A song for the pass-through checks: block chords with a little noise,
    // each channel its own, and at its start the float values a careless
    // copy or a gain changes (negative zero, subnormals, full scale, the
    // largest float).
    juce::AudioBuffer<float> renderSong (int channels, double rate, double seconds);

    // A stereo song rendered by sox (C, Am, F, G as plucked strings, the
    // right channel the left a little lower and inverted) into `wav`, as
    // 32-bit float or 16-bit samples; false with the reason in `error`.
    bool renderWithSox (const juce::File& wav, int bits, juce::String& error);
    // The samples of a WAV file as JUCE's reader gives them (16-bit samples
    // divided by 32768, exactly); an empty buffer when it cannot be read.
    juce::AudioBuffer<float> readWav (const juce::File& wav);

    // The parameters a saved state carries, as (id, normalised value): the
    // state fixtures of every version are written with these values.
    std::vector<std::pair<juce::String, float>> fixtureParameters();
    // state-<version>-<format>.bin: the host's state block of an instance
    // with fixtureParameters() set, as a project saved with that version
    // holds it.
    juce::File stateFixture (const juce::File& folder, const juce::String& version, Format);
    // Writes this version's fixtures into `folder`; returns what it wrote, or
    // a text starting with "error".
    juce::String writeStateFixtures (const juce::File& folder);
}
