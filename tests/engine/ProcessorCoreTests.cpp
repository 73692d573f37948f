/*
 * Exercises the chord engine from the outside, as a host or the editor would: parameters, start
 * message, bus layouts, block processing, session state and thread clean-up, and then the preview
 * stretcher by itself. Each test builds its own objects, so engine state does not pass from one
 * test to the next. Expected values are mostly read back with parameterValue, in plain units such
 * as BPM or semitones, after a write in plain units, as normalised 0 to 1, or from a session
 * block. ChordProcessorTestAccess is used where the stored sample rate has no public reader.
 */
#include <cmath>
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
    // JUCE's plain String constructor expects ASCII, so the Chinese messages have to be decoded
    // explicitly before they are compared.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The id must exist in the layout. ASSERT_NE cannot be used in a function that returns a
    // value, so the expectation reports the id but does not stop the dereference that follows.
    juce::RangedAudioParameter& param (ChordProcessor& p, const char* id)
    {
        auto* result = p.parameters.getParameter (id);
        EXPECT_NE (result, nullptr) << id;
        return *result;
    }
}

TEST (ProcessorCore, NewProcessorHasDefaultsAndStartMessage)
{
    ChordProcessor p;
    EXPECT_FLOAT_EQ (p.parameterValue ("bpm"), 120.0f);
    EXPECT_EQ (param (p, "timing").getCurrentValueAsText(), "Original timing");
    EXPECT_EQ (param (p, "grid").getCurrentValueAsText(), "Eighth");
    EXPECT_FLOAT_EQ (p.parameterValue ("transpose"), 0.0f);
    EXPECT_FLOAT_EQ (p.parameterValue ("capo"), 0.0f);
    EXPECT_FLOAT_EQ (p.parameterValue ("previewPitch"), 0.0f);
    EXPECT_EQ (p.message(), utf8 ("拖入音频文件开始分析。"));
    EXPECT_EQ (p.parameters.state.getType().toString(), "VORLA_CHORD_STATE");
    // The starting count that the session tests build on: a restored session moves it to 1, an
    // ignored one leaves it at 0.
    EXPECT_EQ (p.revision.load(), 0);
    EXPECT_FALSE (p.analysing.load());
}

// Capturing the playing track is something only a plug-in build inside a
// DAW can offer; the app on its own invites the user to drop a file.
TEST (ProcessorCore, StartMessageOffersCaptureOnlyInsideAHost)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    const auto dropOnly = utf8 ("拖入音频文件开始分析。");
    const auto withCapture = utf8 ("拖入音频文件，或开启捕获后播放音轨。");

    // An undefined wrapper, which is what a directly constructed engine has, counts as the app and
    // not as a plug-in.
    const std::pair<Wrapper, juce::String> cases[] = {
        { juce::AudioProcessor::wrapperType_Undefined, dropOnly },
        { juce::AudioProcessor::wrapperType_Standalone, dropOnly },
        { juce::AudioProcessor::wrapperType_VST3, withCapture },
        { juce::AudioProcessor::wrapperType_AudioUnit, withCapture },
        { juce::AudioProcessor::wrapperType_LV2, withCapture },
    };

    for (const auto& [wrapper, expected] : cases)
    {
        // What a plug-in wrapper does just before it makes its processor.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        ChordProcessor p;
        // JUCE keeps the type until it is set again and the constructor reads it. The reset
        // therefore comes after p is made, and without it engines built later on this thread would
        // show the capture message of the last case.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_EQ (p.wrapperType, wrapper);
        EXPECT_EQ (p.message(), expected) << (int) wrapper;
    }
}

TEST (ProcessorCore, LayoutHasItsParametersInOrderWithNamesAndRanges)
{
    ChordProcessor p;
    struct Expected { const char* id; const char* name; float min, max; };
    // Order matters, as entry i is compared with the engine's parameter i: one inserted in the
    // middle shifts all that follow. Choices range from 0 to their count minus one, so the three
    // grid choices give 0 to 2, and switches give 0 to 1.
    const Expected expected[] = {
        { "bpm", "Export BPM", 20.0f, 300.0f },
        { "timing", "MIDI timing", 0.0f, 1.0f },
        { "grid", "Snap grid", 0.0f, 2.0f },
        { "transpose", "MIDI transpose", -24.0f, 24.0f },
        { "capo", "Guitar capo", 0.0f, 12.0f },
        { "previewPitch", "Preview follows transpose", 0.0f, 1.0f },
        { "metronome", "Metronome", 0.0f, 1.0f },
        { "metronomeLevel", "Metronome level", 0.0f, 1.0f },
        { "countIn", "Count-in", 0.0f, 1.0f },
        { "trainerFrom", "Trainer start speed", 25.0f, 150.0f },
        { "trainerStep", "Trainer step", 1.0f, 25.0f },
        { "trainerTo", "Trainer target speed", 25.0f, 150.0f },
        { "instrument", "Diagram instrument", 0.0f, 2.0f },
        { "simplify", "Simplified chords", 0.0f, 1.0f },
        { "chartDiagrams", "Chart diagrams", 0.0f, 1.0f },
        { "capture", "Capture", 0.0f, 1.0f },
    };

    const auto& all = p.getParameters();
    const int count = (int) std::size (expected);
    // Stops the test on a different count, so that the loop below pairs every parameter with an
    // entry.
    ASSERT_EQ (all.size(), count);
    for (int i = 0; i < count; ++i)
    {
        // getParameters hands out base class pointers, which do not offer the range.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected[i].id);
        // 100 is the maximum length asked for, well above the longest name, so nothing is cut off.
        EXPECT_EQ (ranged->getName (100), expected[i].name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, expected[i].min) << expected[i].id;
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, expected[i].max) << expected[i].id;
    }

    auto& bpm = param (p, "bpm");
    EXPECT_FLOAT_EQ (bpm.getNormalisableRange().interval, 0.1f);
    EXPECT_FLOAT_EQ (bpm.getNormalisableRange().skew, 1.0f);
    // A cast to a reference throws if the parameter is not a choice, which fails the test.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (param (p, "grid")).choices,
               juce::StringArray ({ "Quarter", "Eighth", "Sixteenth" }));
}

TEST (ProcessorCore, BpmTextConversionSnapsAndLimits)
{
    ChordProcessor p;
    auto& bpm = param (p, "bpm");
    EXPECT_EQ (bpm.getCurrentValueAsText(), "120.0");

    struct Case { const char* text; float expected; };
    // 98.26 snaps to the 0.1 step and becomes 98.3; 5 and 1000 are held at the ends of the range;
    // 299.96 snaps up to exactly 300, the upper end.
    for (const Case c : { Case { "98.26", 98.3f }, Case { "5", 20.0f }, Case { "1000", 300.0f }, Case { "299.96", 300.0f } })
    {
        // getValueForText returns the normalised 0 to 1 value that setValueNotifyingHost takes, so
        // text typed as BPM passes through both conversions.
        bpm.setValueNotifyingHost (bpm.getValueForText (c.text));
        // The tolerance covers float rounding on the way through the normalised value, yet is far
        // smaller than the 0.04 between 98.26 and 98.3, so a missing snap still fails.
        EXPECT_NEAR (p.parameterValue ("bpm"), c.expected, 1.0e-3) << c.text;
    }

    // setParameterValue takes plain units and limits them itself: 40 semitones end at 24, and a
    // capo of -3 at 0.
    p.setParameterValue ("transpose", 40.0f);
    EXPECT_FLOAT_EQ (p.parameterValue ("transpose"), 24.0f);
    p.setParameterValue ("capo", -3.0f);
    EXPECT_FLOAT_EQ (p.parameterValue ("capo"), 0.0f);
}

TEST (ProcessorCore, BusLayouts)
{
    ChordProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    // Input and output must match and be mono or stereo. Mono to stereo fails on the first
    // condition although both sets are accepted elsewhere, and 5.1 to 5.1 fails on the second
    // although it matches.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // The layout checks above only ask and do not apply anything, so this is still the default
    // stereo output.
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorCore, FrameworkIdentity)
{
    ChordProcessor p;
    EXPECT_EQ (p.getName(), "VORLA Chord");
    EXPECT_EQ (p.getNumPrograms(), 1);
    // Index 7 lies beyond the single program and still gets the name.
    EXPECT_EQ (p.getProgramName (7), "User");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST (ProcessorCore, PrepareToPlayClampsTheRateAndPassesTheInputThroughWhenIdle)
{
    ChordProcessor p;
    EXPECT_DOUBLE_EQ (ChordProcessorTestAccess::sampleRate (p), 48000.0);

    struct Case { double device, stored; };
    // The rate is limited to 8000 to 384000 Hz: one case below, one above and one inside that
    // passes unchanged.
    for (const Case c : { Case { 4000.0, 8000.0 }, Case { 768000.0, 384000.0 }, Case { 44100.0, 44100.0 } })
    {
        p.prepareToPlay (c.device, 256);
        EXPECT_DOUBLE_EQ (ChordProcessorTestAccess::sampleRate (p), c.stored);

        juce::AudioBuffer<float> buffer (2, 256);
        // Opposite signs on the two channels make a swap or a mix-down visible; a mono sum would
        // be 0.
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.5f), buffer.setSample (1, i, -0.5f);
        juce::MidiBuffer midi;
        // The same engine runs through all three rates, so the counter is compared with its value
        // just before the block.
        const int before = p.audioCallbacks.load();
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.audioCallbacks.load(), before + 1);
        // A range whose two ends are both 0.5 proves that every one of the 256 samples is
        // unchanged.
        EXPECT_EQ (buffer.findMinMax (0, 0, 256), juce::Range<float> (0.5f, 0.5f)) << "with nothing playing the input passes through";
        EXPECT_EQ (buffer.findMinMax (1, 0, 256), juce::Range<float> (-0.5f, -0.5f));
        p.releaseResources();
    }
}

TEST (ProcessorCore, MessageAndDocumentAreCopies)
{
    ChordProcessor p;
    p.setMessage (utf8 ("测试"));
    EXPECT_EQ (p.message(), utf8 ("测试"));

    // The title is changed on the returned value only; asking the engine again must still give the
    // empty one.
    auto copy = p.document();
    copy.title = "changed";
    EXPECT_TRUE (p.document().title.isEmpty());
    EXPECT_DOUBLE_EQ (p.document().bpm, 120.0);
}

TEST (ProcessorCore, SessionStateRoundTripsParametersAndIgnoresForeignBlocks)
{
    juce::MemoryBlock block;
    {
        // The saving engine is gone before the restoring one is made, so the values can only come
        // from the block.
        ChordProcessor p;
        p.setParameterValue ("bpm", 98.3f);
        p.setParameterValue ("transpose", -5.0f);
        p.setParameterValue ("grid", 2.0f);
        p.getStateInformation (block);
    }

    ChordProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NEAR (restored.parameterValue ("bpm"), 98.3f, 1.0e-4);
    EXPECT_FLOAT_EQ (restored.parameterValue ("transpose"), -5.0f);
    EXPECT_FLOAT_EQ (restored.parameterValue ("grid"), 2.0f);
    // One step for the whole restore, not one for each of the three changed parameters.
    EXPECT_EQ (restored.revision.load(), 1);
    EXPECT_EQ (restored.message(), utf8 ("和弦与校对已恢复；试听需要原音频仍在原路径。"));

    ChordProcessor untouched;
    juce::MemoryBlock foreign;
    // Correctly packed XML with another root tag, so the block can be decoded and has to be
    // refused by its type.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), foreign);
    untouched.setStateInformation (foreign.getData(), (int) foreign.getSize());
    // With its terminator this is 12 bytes, long enough to hold the 8-byte header that JUCE looks
    // for, so it is refused for its content and not for its length.
    const char garbage[] = "not a state";
    untouched.setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (untouched.revision.load(), 0);
    EXPECT_EQ (untouched.message(), utf8 ("拖入音频文件开始分析。"));
}

// A damaged session is taken value by value: what is not a number keeps the
// value the engine has; the rest is restored. Hostile XML is read safely.
TEST (ProcessorCore, SessionValuesThatAreNotNumbersAreDropped)
{
    // Packs the text the way a saved session is packed. It must be well-formed XML, since the
    // parse result is dereferenced unchecked.
    const auto restore = [] (ChordProcessor& p, const char* xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        p.setStateInformation (block.getData(), (int) block.getSize());
    };

    for (const char* bad : { "nan", "-nan", "inf", "", "zwei" })
    for (const char* tag : { "PARAM", "LARAM" }) // the parameter tree goes by id, not by tag
    {
        ChordProcessor p;
        p.setParameterValue ("bpm", 96.0f);
        const auto xml = juce::String ("<VORLA_CHORD_STATE><") + tag + " id=\"bpm\" value=\"" + bad
                       + "\"/><PARAM id=\"transpose\" value=\"3\"/></VORLA_CHORD_STATE>";
        restore (p, xml.toRawUTF8());
        EXPECT_TRUE (std::isfinite (p.parameterValue ("bpm"))) << tag << " " << bad;
        // Text such as "zwei" converts to 0 in JUCE, which is finite, so the lower end of the
        // range is checked as well.
        EXPECT_GE (p.parameterValue ("bpm"), 20.0f) << tag << " " << bad;
        // The neighbouring good value must arrive in spite of the bad one before it.
        EXPECT_FLOAT_EQ (p.parameterValue ("transpose"), 3.0f) << tag << " " << bad;
    }

    ChordProcessor p;
    juce::MemoryBlock block;
    const juce::String hostile ("<VORLA_CHORD_STATE><PARAM id=\"transpose\" value=\"2\"/><?x?>y</VORLA_CHORD_STATE>");
    // Packed by hand, because copyXmlToBinary takes a parsed element and could not carry this
    // text. The length counts UTF-8 bytes, not characters.
    const juce::uint32 header[] = { 0x21324356, (juce::uint32) hostile.getNumBytesAsUTF8() };
    block.append (header, sizeof (header));
    block.append (hostile.toRawUTF8(), hostile.getNumBytesAsUTF8());
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (p.parameterValue ("transpose"), 2.0f);
}

TEST (ProcessorCore, DestructionLeavesNoThreadBehind)
{
    const auto threads = []
    {
        // Linux shows each thread of the process as a directory here, so the count, and with it
        // this test, depends on that platform.
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    };

    // Threads of the test program itself may already be running, so only the difference counts.
    const int before = threads();
    {
        ChordProcessor p;
        p.prepareToPlay (48000.0, 512);
        EXPECT_GT (threads(), before) << "the preview read-ahead thread runs while the engine lives";
    }
    // Holds only if the destructor waits for its threads to end; one still winding down would be
    // counted.
    EXPECT_EQ (threads(), before);
}

TEST (PreviewStretch, RatesTheStretcherCannotTakeLeaveItUnusedInsteadOfFailing)
{
    PreviewStretch stretch;
    // 384000 Hz is also the highest rate that prepareToPlay stores, so the engine can reach it
    // with a real device setting.
    EXPECT_NO_THROW (stretch.prepare (384000.0, 512));
    EXPECT_FALSE (stretch.isUsable());
    // Restarting and feeding an unusable stretcher must do nothing: it offers no output and asks
    // for no input.
    stretch.restart (0.5, 3);
    stretch.feed (512);
    EXPECT_EQ (stretch.available(), 0);
    EXPECT_EQ (stretch.wanted(), 0);

    // Being unusable is not final: the same object works again once prepared at a rate it can
    // take, and then asks for input.
    stretch.prepare (48000.0, 512);
    EXPECT_TRUE (stretch.isUsable());
    EXPECT_GT (stretch.wanted(), 0);
}
