// A capture in a host of ours, through the built plug-in files: the song
// played from bar 5 at 120 BPM while "capture" is on, then the state the
// host would save in its project read back. The document it holds lies on
// the host's bars, and the MIDI file made from it (by the plug-in's own
// export code, read back with mido) starts its first chord on bar 5.

#include "PluginHost.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

using PluginHost::Format;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;

    // C, Am, F, G a bar each at 120 BPM, twice: triads in the middle octave
    // over the root an octave lower, each chord fading in and out a little.
    juce::AudioBuffer<float> song()
    {
        const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
        const int bars = 8;
        const int barLength = (int) (2.0 * rate);
        juce::AudioBuffer<float> out (2, bars * barLength);
        for (int bar = 0; bar < bars; ++bar)
            for (int k = 0; k < barLength; ++k)
            {
                const double t = k / rate;
                const double envelope = std::min ({ 1.0, t / 0.02, (2.0 - t) / 0.05 });
                double value = 0.0;
                const auto& chord = chords[bar % 4];
                for (int note : { chord[0] - 12, chord[0], chord[1], chord[2] })
                {
                    const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
                    for (int h = 1; h <= 3; ++h)
                        value += std::sin (juce::MathConstants<double>::twoPi * f * h * (bar * 2.0 + t)) * 0.08 / h;
                }
                out.setSample (0, bar * barLength + k, (float) (value * envelope));
                out.setSample (1, bar * barLength + k, (float) (value * envelope * 0.8));
            }
        return out;
    }

    juce::File captureFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("VORLA/Chord/Captures");
    }

    // The plug-in's own session block inside what the host saves: a VST3
    // host keeps the component's stream (base64 in JUCE's host's XML), an
    // LV2 host the plug-in's state property (JUCE writes the block as
    // base64 text) in its Turtle.
    juce::MemoryBlock sessionBlock (const juce::MemoryBlock& saved, Format format)
    {
        juce::MemoryBlock block;
        if (format == Format::vst3)
        {
            if (const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
                if (const auto* component = xml->getChildByName ("IComponent"))
                    block.fromBase64Encoding (component->getAllSubText().trim());
            return block;
        }
        const auto text = saved.toString();
        for (int from = text.indexOfChar ('"'); from >= 0; from = text.indexOfChar (from + 1, '"'))
        {
            const int to = text.indexOfChar (from + 1, '"');
            if (to < 0)
                break;
            const auto literal = text.substring (from + 1, to);
            if (literal.length() > 64 && literal.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789"))
                if (block.fromBase64Encoding (literal))
                    return block;
            from = to;
        }
        return {};
    }

    juce::ValueTree documentIn (const juce::MemoryBlock& saved, Format format)
    {
        const auto block = sessionBlock (saved, format);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        if (xml == nullptr)
            return {};
        return juce::ValueTree::fromXml (*xml).getChildWithName ("VORLA_CHORD_DOCUMENT");
    }

    juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return "cannot start " + command[0];
        auto said = process.readAllProcessOutput();
        return process.getExitCode() == 0 ? said.trim() : "failed: " + said;
    }

    class CapturingPlugin : public ::testing::TestWithParam<Format> {};
}

TEST_P (CapturingPlugin, CapturesFromBarFiveOntoTheHostsBars)
{
    juce::String error;
    auto plugin = PluginHost::instantiate (GetParam(), 2, rate, block, error);
    ASSERT_NE (plugin, nullptr) << error;
    // The host renders faster than real time, as a bounce does.
    plugin->setNonRealtime (true);

    PluginHost::PlayHead head;
    head.sampleRate = rate;
    head.bpm = 120.0;
    head.playing = false;
    head.timeInSamples = (juce::int64) (8.0 * rate);   // bar 5: quarter 16

    const auto before = captureFolder().findChildFiles (juce::File::findFiles, false).size();
    ASSERT_TRUE (PluginHost::setParameter (*plugin, "capture", 1.0f));
    // The plug-in opens its capture file on its message thread; the host
    // keeps calling with its transport stopped until it is there.
    const juce::AudioBuffer<float> silence (2, block);
    ASSERT_TRUE (MessagePump::until ([&]
    {
        PluginHost::play (*plugin, silence, head, { block });
        return captureFolder().findChildFiles (juce::File::findFiles, false).size() > before;
    }));
    // Reading the state waits for the plug-in's message thread to finish
    // what it is doing, so the capture is armed from here on.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    head.playing = true;
    const auto music = song();
    const auto heard = PluginHost::play (*plugin, music, head, { block });
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (music.getReadPointer (ch), heard.getReadPointer (ch), sizeof (float) * (size_t) music.getNumSamples()))
            << "the plug-in changed the audio it captured";
    head.playing = false;

    ASSERT_TRUE (PluginHost::setParameter (*plugin, "capture", 0.0f));
    juce::ValueTree doc;
    ASSERT_TRUE (MessagePump::until ([&]
    {
        PluginHost::play (*plugin, silence, head, { block });
        state.reset();
        plugin->getStateInformation (state);
        doc = documentIn (state, GetParam());
        return doc.isValid() && (bool) doc.getProperty ("captured") && doc.getNumChildren() > 4;
    })) << "no analysed capture in the plug-in's state: " << doc.toXmlString();

    EXPECT_DOUBLE_EQ (16.0, (double) doc.getProperty ("hostOrigin"));
    EXPECT_NEAR (16.0, (double) doc.getProperty ("duration"), 0.05);
    const auto tempo = doc.getChildWithName ("TEMPO");
    ASSERT_TRUE (tempo.isValid());
    EXPECT_DOUBLE_EQ (120.0, (double) tempo.getProperty ("bpm"));
    EXPECT_DOUBLE_EQ (16.0, (double) tempo.getProperty ("beat"));
    EXPECT_EQ (juce::String(), doc.getProperty ("warning").toString());
    juce::StringArray labels;
    for (const auto& child : doc)
        if (child.hasType ("CHORD") && child["label"].toString() != "N"
            && (double) child["end"] - (double) child["start"] > 0.5 && labels[labels.size() - 1] != child["label"].toString())
            labels.add (child["label"].toString());
    EXPECT_EQ (juce::StringArray ({ "C", "Am", "F", "G", "C", "Am", "F", "G" }), labels) << labels.joinIntoString (" ");

    // The MIDI file the plug-in's export writes for this document.
    const juce::TemporaryFile document (".vchord"), midi (".mid");
    ASSERT_TRUE (document.getFile().replaceWithText (doc.toXmlString()));
    ASSERT_EQ (juce::String(), run ({ VORLA_DOCUMENT_MIDI, document.getFile().getFullPathName(), midi.getFile().getFullPathName() }));
    const auto facts = run ({ "/usr/bin/python3", "-c",
        "import sys, mido\n"
        "f = mido.MidiFile(sys.argv[1]); t = 0; first = None; tempo = None\n"
        "for m in f.tracks[0]:\n"
        "    t += m.time\n"
        "    if m.type == 'set_tempo' and t == 0: tempo = mido.tempo2bpm(m.tempo)\n"
        "    if m.type == 'note_on' and m.velocity > 0 and first is None: first = t\n"
        "print(f.ticks_per_beat, first, round(tempo, 3))\n",
        midi.getFile().getFullPathName() });
    const auto fields = juce::StringArray::fromTokens (facts, " ", "");
    ASSERT_EQ (3, fields.size()) << facts;
    const int perQuarter = fields[0].getIntValue();
    // Bar 5 of 4/4 is quarter 16; the first chord starts there, give or take
    // the analysis's frame.
    EXPECT_NEAR (16.0, fields[1].getDoubleValue() / perQuarter, 0.25) << facts;
    EXPECT_EQ (juce::String ("120.0"), fields[2]) << facts;

    juce::File (doc.getProperty ("source").toString()).deleteFile();
}

INSTANTIATE_TEST_SUITE_P (Formats, CapturingPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (PluginHost::formatName (info.param)); });
