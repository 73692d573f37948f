#pragma once

#include "document/ChordDocument.h"
#include "document/ChordShape.h"
#include "engine/CaptureRecorder.h"
#include "engine/HostTimeline.h"
#include "engine/LibraryTrack.h"
#include "engine/Metronome.h"
#include "engine/PreviewStretch.h"
#include "engine/StretchClock.h"
#include "engine/SessionBlock.h"
#include "recogniser/WorkerPool.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// The session engine: the one object that owns the song being worked on and
// everything that runs in the background. The message thread calls its
// operations, the audio thread calls processBlock, and one worker thread at a
// time runs an analysis job; they meet only through the locks and atomics
// declared here.
class ChordProcessor : public juce::AudioProcessor,
                       private juce::Timer,
                       private juce::AudioProcessorParameter::Listener
{
public:
    ChordProcessor();
    ~ChordProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // The editor library registers itself here; the engine does not depend on
    // the user interface.
    static std::function<juce::AudioProcessorEditor* (ChordProcessor&)> editorFactory;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The session as getStateInformation saves it, taken in a moment on the
    // message thread; writing it out into the block may happen on any thread.
    SessionBlock::Snapshot sessionSnapshot();
    // A save that onSaveSession accepted failed later: the autosave tries again.
    void sessionSaveFailed();

    //==============================================================================
    void setMessage (const juce::String& text);
    juce::String message() const;
    ChordDocument document() const;
    // The document with the current capo and transposition, as it is saved.
    ChordDocument chartDocument() const;
    // The document as the chart and the exports show it: chartDocument,
    // simplified when "simplify" is on. Never saved as the analysis.
    ChordDocument exportDocument() const;

    // Collects finished work and publishes state; the timer calls it at 15 Hz.
    void service();

    //==============================================================================
    // The song's audio source.
    bool loadAudio (const juce::File& file);
    void clearReference();
    static juce::File cacheFolder();

    // Analysis jobs on the one worker thread.
    bool analyse();
    bool analyseTempo();
    void cancelAnalysis();

    // Playback of the source from the message thread; the audio thread acts
    // on these through the generation counter and the practice atomics.
    void preview (bool on);
    void seek (double seconds);
    void setPractice (double start, double end, bool enabled);
    // Sounds span `index` of the current document as a short tone; "N" stops
    // a sounding audition.
    void audition (int index);

    // Practice playback. The speed is a fraction of the song's own (pitch
    // kept), 0.25..1.5 in whole percent; it belongs to the active song of the
    // music list and is saved with it in the session.
    static constexpr double slowestSpeed = 0.25, fastestSpeed = 1.5;
    void setSpeed (double fraction);
    // The speed playing now: the trainer raises it pass by pass.
    double speed() const;
    // "渐进提速": with the practice loop on, the loop plays first at the
    // parameter "trainerFrom" (percent) and each pass "trainerStep" faster,
    // up to "trainerTo". Turning it on sets the speed to the start at once.
    void setTrainer (bool on);
    bool trainerOn() const;

    // The document: every change goes through replace, which can record undo.
    void replace (const ChordDocument& document, bool recordUndo);
    void undo();
    bool canUndo() const;
    void storeCurrent();
    void setKey (const juce::String& key);

    std::vector<LibraryTrack> library() const;
    juce::String activeTrackId() const;

    // The music list: switching songs, importing several, and the batch.
    bool selectTrack (const juce::String& id, bool fromBatch);
    void importFiles (const juce::Array<juce::File>& files);
    int pendingCount() const;
    bool analyseAll();

    // The song's lyric draft: written on request only, never read back.
    juce::File lyricDraftFile() const;
    bool saveLyricDraft();
    static juce::File lyricDraftFolder();

    // A label as the player sees it: transposed, lowered by the capo, and
    // spelled with the sharps or flats of the song's key moved the same way;
    // simplified when the parameter "simplify" is on.
    juce::String displayedChord (const juce::String& label) const;

    // The instrument chosen for chord diagrams (parameter "instrument").
    Instrument instrument() const;
    // The shape the player holds for `label` as displayedChord names it:
    // transposed, lowered by the capo, simplified when asked. The piano
    // plays the sounding chord: no capo.
    ChordShape displayedShape (const juce::String& label) const;
    // The chord as it sounds: displayedChord without the capo.
    juce::String soundingChord (const juce::String& label) const;

    // Puts the capo on `fret` (0..12) as one undo step: undo takes it back
    // off, with the document as it was.
    void applyCapo (int fret);

    // Capture inside a host (a plug-in, never the app on its own): records
    // what the track plays while the host's transport plays, with the host's
    // position and tempo; stopping opens and analyses it as a new song of the
    // music list, placed on the host's bars. The parameter "capture" is the
    // switch; these set it and act at once.
    bool canCapture() const;
    bool startCapture();
    void stopCapture();
    bool capturing() const;
    // Where captures are kept: the session refers to them after a restart.
    static juce::File captureFolder();

    // MIDI export of the current document with the current parameters.
    bool exporting (const juce::File& file);
    juce::File dragFile();

    // Raw parameter access for the engine and its tests.
    float parameterValue (const juce::String& id) const;
    void setParameterValue (const juce::String& id, float plainValue);

    //==============================================================================
    std::function<bool()> onSaveSession;
    // Milliseconds for the autosave's interval; tests step it by hand.
    std::function<double()> autosaveClock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    std::function<void()> onAudioSettings;

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<int> revision { 0 };
    std::atomic<bool> analysing { false };
    std::atomic<bool> tempoOnly { false };
    std::atomic<bool> previewing { false };
    std::atomic<double> position { 0.0 };
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> batchRunning { false };
    std::atomic<bool> practiceOn { false };
    std::atomic<double> practiceStart { 0.0 };
    std::atomic<double> practiceEnd { 0.0 };
    std::atomic<int> audioCallbacks { 0 };
    // A count-in bar is sounding before the song starts.
    std::atomic<bool> countingIn { false };
    // The host plays inside the captured song and `position` follows it.
    std::atomic<bool> followingHost { false };

private:
    void timerCallback() override;
    // Any parameter the user or the host changes is part of the session:
    // counted here (from whatever thread sets it), saved by the autosave.
    void parameterValueChanged (int index, float value) override;
    void parameterGestureChanged (int, bool) override {}
    void playStretched (juce::AudioBuffer<float>& buffer, int from, int frames, int shift);
    int readSong (juce::AudioBuffer<float>& into, int offset, int frames);
    void handOverFade (juce::AudioBuffer<float>& buffer, int frames, int shift);
    void addClicks (juce::AudioBuffer<float>& buffer, int from, int frames, float level);
    void publishClicks();
    void stopPreviewAndCloseSource();
    void serviceCapture();
    void finishCapture (const CaptureRecorder::Take& take);
    // The host's play head at the start of a block of `frames` (audio thread).
    CaptureRecorder::HostTime hostTime (int frames);
    void joinWorker();
    bool startJob (bool tempoJob, const char* missingSource, const char* started,
                   std::function<ChordDocument (const ChordDocument&)> work);
    void collectJob();
    void nextBatch();
    void finishBatchItem (bool ok);
    void setTrackStatus (const juce::String& id, TrackStatus status, const juce::String& text);

    juce::CriticalSection documentLock;
    ChordDocument currentDocument;
    // The key displayedChord spells for, worked out once per revision: a
    // repaint names every chord and the estimate reads the whole timeline.
    mutable juce::String spellingKey;
    mutable int spellingKeyRevision = -1;
    juce::String spellingKeyNow() const;
    // Each step keeps the document before it and, for a capo step, the fret
    // to put back (-1 for any other step: the capo slider is no undo step).
    struct UndoStep
    {
        ChordDocument document;
        int capo = -1;
    };
    std::vector<UndoStep> undoStack;
    void pushUndo (int capo);

    juce::CriticalSection messageLock;
    juce::String statusMessage;

    juce::TimeSliceThread previewThread { "VORLA Chord preview" };
    juce::AudioTransportSource transport;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    double sampleRate = 48000.0;

    // The preview's road on the audio thread: straight from the transport
    // at the song's own speed and pitch, else through the stretcher, which
    // then stays in the road until the preview stops or jumps. The clock
    // knows which song sample each output sample is.
    PreviewStretch stretch;
    StretchClock clock;
    juce::AudioBuffer<float> feedBuffer, crossBuffer;
    std::vector<double> songSeconds;
    bool stretching = false;
    bool straightBefore = false;
    double clockSpeed = 1.0;
    int tailLeft = 0;
    std::atomic<int> previewGeneration { 0 };
    int previewSeen = 0;
    std::atomic<bool> pitchTail { false };

    // The click, and the count-in asked for by the last start of the
    // preview (its beats, and its period and lead in seconds of song time).
    Metronome metronome;
    std::atomic<bool> countInPending { false };
    std::atomic<int> countInBeats { 4 };
    std::atomic<double> countInPeriod { 0.5 };
    std::atomic<double> countInLead { 2.0 };
    int clicksRevision = -1;
    float clicksBpm = -1.0f;

    // The speed the audio thread plays at, and the trainer's state: on, and
    // the speed it reached. The message thread sets them; the audio thread
    // raises `playSpeed` at each pass while the trainer is on.
    std::atomic<double> playSpeed { 1.0 };
    std::atomic<bool> trainer { false };

    std::atomic<int> auditionGeneration { 0 };
    std::array<std::atomic<int>, 8> pendingNotes;
    int auditionSeen = 0;
    std::array<int, 8> activeNotes;
    std::array<double, 8> phases {};
    int auditionRemaining = 0;

    CaptureRecorder recorder;
    // The audio thread's last word from the host, and the block it covered.
    CaptureRecorder::HostTime lastHost;
    int lastHostFrames = 0;
    int captureShown = -1;
    // The current document's place on the host's timeline for the audio
    // thread, published again whenever the revision moves.
    HostTimeline hostTimeline;
    int timelineRevision = -1;
    // Where the playhead was when the host stopped following (-1: not since
    // the message thread last looked).
    std::atomic<double> hostLeftAt { -1.0 };

    WorkerPool::Group analysisJob;   // the analysis job, on the process's worker pool
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> jobFinished { false };
    ChordDocument jobResult;
    juce::String jobError;
    std::vector<float> peaks;
    std::atomic<int> sessionGeneration { 0 };
    int analysisGeneration = 0;

    std::vector<LibraryTrack> tracks;
    juce::String activeId;
    bool reusingTrack = false;
    std::vector<juce::String> batchQueue;
    int batchIndex = 0;
    int batchFailures = 0;
    bool batchStopRequested = false;
    juce::String batchReturnId;

    int savedRevision = -1;
    std::atomic<int> parameterChanges { 0 };
    int savedParameterChanges = 0;
    double lastSaveAttempt = 0.0;
    std::shared_ptr<SessionBlock::TrackTexts> savedTrackTexts = std::make_shared<SessionBlock::TrackTexts>();

    friend struct ChordProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProcessor)
};
