/*
 * Sets the plug-in up and takes it down again: it declares the parameters, prepares the playback
 * chain for the host's rate and block size, and offers the other methods guarded access to the
 * message, the document and the parameters. A timer started at the end of construction drives
 * service(), where a switched parameter such as "capture" is acted on. Settings live in the
 * parameters as plain values, read through parameterValue() and written through
 * setParameterValue(), which also tells the host. Teardown stops the timer before it touches
 * anything that service() could start again.
 */
#include "engine/ChordProcessor.h"

std::function<juce::AudioProcessorEditor* (ChordProcessor&)> ChordProcessor::editorFactory;

namespace
{
    // Only a plug-in inside a DAW can capture the track it sits on; the app
    // on its own (JUCE's standalone wrapper, or no wrapper: it plays the
    // engine itself) can only open files.
    juce::String startMessageFor (juce::AudioProcessor::WrapperType wrapper)
    {
        if (wrapper == juce::AudioProcessor::wrapperType_Undefined || wrapper == juce::AudioProcessor::wrapperType_Standalone)
            return juce::String::fromUTF8 ("拖入音频文件开始分析。");
        return juce::String::fromUTF8 ("拖入音频文件，或开启捕获后播放音轨。");
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout ChordProcessor::layout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout result;

    // Values snap to steps of 0.1, which is why the text shows one decimal: 120.04 becomes 120.0.
    result.add (std::make_unique<AudioParameterFloat> (
        ParameterID { "bpm", 1 }, "Export BPM", NormalisableRange<float> (20.0f, 300.0f, 0.1f, 1.0f), 120.0f,
        AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float v, int) { return String (v, 1); })
            .withValueFromStringFunction ([] (const String& text) { return text.getFloatValue(); })));

    // A choice parameter's plain value is the index into its list, so here 0 is "Original timing".
    // exporting() passes these numbers on as they are, so the order of the entries matters as much
    // as their text.
    result.add (std::make_unique<AudioParameterChoice> (
        ParameterID { "timing", 1 }, "MIDI timing", StringArray { "Original timing", "Beat snap" }, 0));

    result.add (std::make_unique<AudioParameterChoice> (
        ParameterID { "grid", 1 }, "Snap grid", StringArray { "Quarter", "Eighth", "Sixteenth" }, 1));

    // Counted in semitones: audition() adds it to MIDI note numbers and then clamps to 0..127, so
    // note 120 with +12 sounds as 127.
    result.add (std::make_unique<AudioParameterInt> (ParameterID { "transpose", 1 }, "MIDI transpose", -24, 24, 0));
    result.add (std::make_unique<AudioParameterInt> (ParameterID { "capo", 1 }, "Guitar capo", 0, 12, 0));
    result.add (std::make_unique<AudioParameterBool> (ParameterID { "previewPitch", 1 }, "Preview follows transpose", false));

    // Practice: the click and its count-in, and the speed trainer's plan in
    // percent of the song's own speed.
    result.add (std::make_unique<AudioParameterBool> (ParameterID { "metronome", 1 }, "Metronome", false));
    result.add (std::make_unique<AudioParameterFloat> (ParameterID { "metronomeLevel", 1 }, "Metronome level",
                                                       NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.5f));
    result.add (std::make_unique<AudioParameterBool> (ParameterID { "countIn", 1 }, "Count-in", false));
    result.add (std::make_unique<AudioParameterInt> (ParameterID { "trainerFrom", 1 }, "Trainer start speed", 25, 150, 60));
    result.add (std::make_unique<AudioParameterInt> (ParameterID { "trainerStep", 1 }, "Trainer step", 1, 25, 5));
    result.add (std::make_unique<AudioParameterInt> (ParameterID { "trainerTo", 1 }, "Trainer target speed", 25, 150, 100));

    // Chord shapes: the instrument the diagrams are drawn for, the simplified
    // reading of every chord shown and exported, and whether the printed
    // chart carries the song's diagrams.
    result.add (std::make_unique<AudioParameterChoice> (
        ParameterID { "instrument", 1 }, "Diagram instrument", StringArray { "Guitar", "Ukulele", "Piano" }, 0));
    result.add (std::make_unique<AudioParameterBool> (ParameterID { "simplify", 1 }, "Simplified chords", false));
    result.add (std::make_unique<AudioParameterBool> (ParameterID { "chartDiagrams", 1 }, "Chart diagrams", false));

    // Capture of the track the plug-in sits on; off whenever a session opens.
    result.add (std::make_unique<AudioParameterBool> (ParameterID { "capture", 1 }, "Capture", false));

    return result;
}

ChordProcessor::ChordProcessor()
    : juce::AudioProcessor (BusesProperties()
                               .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VORLA_CHORD_STATE", layout())
{
    // -1 marks an unused voice; 0 would not do, since it is a valid MIDI note.
    for (auto& note : pendingNotes)
        note.store (-1);
    activeNotes.fill (-1);

    previewThread.startThread();
    for (auto* parameter : getParameters())
        parameter->addListener (this);

    // 15 Hz means service() runs about every 67 ms, so a capture switched on by automation starts
    // with up to about that delay.
    startTimerHz (15);
    setMessage (startMessageFor (wrapperType));
}

ChordProcessor::~ChordProcessor()
{
    // Has to come first: a later tick could reach serviceCapture() and start a new recording while
    // the members are being taken down.
    stopTimer();
    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    // The request is raised before the wait, so a running analysis can notice it; nothing below
    // runs until the job has ended.
    cancelRequested = true;
    analysisJob.wait();

    // A capture the host never stopped belongs to no session any more.
    if (recorder.active())
        recorder.stop().file.deleteFile();

    stopPreviewAndCloseSource();

    // Waits up to three seconds for the thread to end by itself.
    previewThread.stopThread (3000);
}

// JUCE may call this on whichever thread changed the value, the audio thread included, so it does
// no more than count.
void ChordProcessor::parameterValueChanged (int, float)
{
    ++parameterChanges;
}

//==============================================================================
const juce::String ChordProcessor::getName() const { return "VORLA Chord"; }
double ChordProcessor::getTailLengthSeconds() const { return 0.0; }
bool ChordProcessor::acceptsMidi() const { return false; }
bool ChordProcessor::producesMidi() const { return false; }
bool ChordProcessor::hasEditor() const { return true; }
// One program rather than none, because some hosts cope badly with a count of zero.
int ChordProcessor::getNumPrograms() { return 1; }
int ChordProcessor::getCurrentProgram() { return 0; }
void ChordProcessor::setCurrentProgram (int) {}
const juce::String ChordProcessor::getProgramName (int) { return "User"; }
void ChordProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* ChordProcessor::createEditor()
{
    // The factory is static, so one assignment serves every instance. While it is empty, JUCE's
    // generic editor lists the parameters instead. The caller owns the editor it gets.
    if (editorFactory)
        return editorFactory (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}

void ChordProcessor::prepareToPlay (double newRate, int blockSize)
{
    // The rate is a divisor in hostTime() and serviceCapture(), so a host that passes 0 gets 8000
    // here instead of a division by zero.
    sampleRate = juce::jlimit (8000.0, 384000.0, newRate);
    // The stretcher reads the song in chunks of its own, larger than the
    // device's blocks: the transport's resampler is sized for them up front.
    transport.prepareToPlay (std::max (blockSize, 2 * PreviewStretch::chunk), sampleRate);
    stretch.prepare (sampleRate, blockSize);
    feedBuffer.setSize (2, PreviewStretch::chunk);
    // Never smaller than 4096 samples: a block size of 512 gives 4096, one of 8192 gives 8192.
    // songSeconds below holds one entry per sample of the same length.
    crossBuffer.setSize (2, std::max (blockSize, 4096));
    songSeconds.assign ((size_t) std::max (blockSize, 4096), 0.0);
    metronome.prepare (sampleRate);
    stretching = false;
    tailLeft = 0;
    // Forgets the last host position, so hostTime() does not count on from a place reached before
    // this call, perhaps at another rate.
    lastHost = {};
    lastHostFrames = 0;
    pitchTail = false;
    auditionRemaining = 0;
}

void ChordProcessor::releaseResources()
{
    transport.releaseResources();
}

// Accepts mono to mono and stereo to stereo only. Input and output must match, so a layout with
// the input disabled is refused too.
bool ChordProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void ChordProcessor::timerCallback()
{
    service();
}

//==============================================================================
void ChordProcessor::setMessage (const juce::String& text)
{
    // juce::String must not be read while another thread assigns it, so writer and reader share
    // this lock.
    const juce::ScopedLock lock (messageLock);
    statusMessage = text;
}

juce::String ChordProcessor::message() const
{
    const juce::ScopedLock lock (messageLock);
    return statusMessage;
}

// Returns a full copy, which stays as it was when the document is replaced. An edit changes such a
// copy and hands it back through replace().
ChordDocument ChordProcessor::document() const
{
    const juce::ScopedLock lock (documentLock);
    return currentDocument;
}

// Gives the plain value, not the host's 0..1: a choice as its index, a switch as 0 or 1, hence the
// comparisons with 0.5. An unknown id reads as 0.
float ChordProcessor::parameterValue (const juce::String& id) const
{
    if (auto* raw = parameters.getRawParameterValue (id))
        return raw->load();
    return 0.0f;
}

void ChordProcessor::setParameterValue (const juce::String& id, float plainValue)
{
    // The host works in 0..1, so capo 6 of 0..12 is sent as 0.5. The listeners run before this
    // returns, so parameterValue() already gives the new value afterwards.
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
