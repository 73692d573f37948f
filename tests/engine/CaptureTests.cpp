// Capture inside a host: the engine fed block by block as a host feeds a
// plug-in, with a play head of the test's own that plays through bars, stops,
// loops and changes tempo. What is asserted is what the producer gets: the
// document's place on the host's bars, the audio passing through untouched,
// the MIDI file's first chord on the bar where it sounded, and the playhead
// following the host afterwards.

#include "ProcessorTestAccess.h"
#include "../MessagePump.h"
#include "../analysis/TempoSongs.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    // A host transport: where it is, how fast, whether it rolls.
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        bool present = true;       // false: the host gives no position at all
        int every = 1;             // a position only every so many blocks, as LV2 hosts send them
        bool barOnly = false;      // the bar but not the beat, as JUCE's LV2 client passes it
        mutable int asked = 0;
        bool playing = true;
        double quarters = 16.0;    // bar 5 in 4/4
        double bpm = 120.0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! present || asked++ % every != 0)
                return {};
            PositionInfo info;
            info.setIsPlaying (playing);
            if (barOnly)
            {
                info.setBarCount ((juce::int64) std::floor (quarters / 4.0));
                info.setTimeInSamples ((juce::int64) std::llround (quarters * 60.0 / bpm * rate));
            }
            else
                info.setPpqPosition (quarters);
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }

        void advance (int frames) { if (playing) quarters += frames / rate * bpm / 60.0; }
    };

    struct Host
    {
        juce::File home = juce::File::createTempFile ("vorla-capture");
        std::unique_ptr<ChordProcessor> engine;
        TestPlayHead head;
        juce::AudioBuffer<float> song;
        juce::int64 fed = 0;

        explicit Host (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
            engine = std::make_unique<ChordProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            engine->setPlayHead (&head);
            // The test feeds blocks faster than real time, as a host bouncing
            // offline does.
            engine->setNonRealtime (true);
            engine->prepareToPlay (rate, block);
            // C, Am, F, G, a bar each, at 120 BPM.
            song = tempoSongs::render (tempoSongs::Song { 120.0, false, 16.0, 0.0 }, rate);
        }

        // A capture still running goes with the engine, file and all.
        ~Host() { engine.reset(); }

        // One host block: the song's next samples in, the block out.
        juce::AudioBuffer<float> play (int frames = block)
        {
            juce::AudioBuffer<float> buffer (2, frames);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < frames; ++k)
                    buffer.setSample (ch, k, fed + k < song.getNumSamples() ? song.getSample (0, (int) (fed + k)) * (ch == 0 ? 1.0f : 0.5f) : 0.0f);
            if (head.playing)
                fed += frames;
            auto in = buffer;
            juce::MidiBuffer midi;
            engine->processBlock (buffer, midi);
            head.advance (frames);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (0, std::memcmp (in.getReadPointer (ch), buffer.getReadPointer (ch), sizeof (float) * (size_t) frames))
                    << "the host's audio came out changed";
            return buffer;
        }

        void playSeconds (double seconds)
        {
            for (int n = (int) std::ceil (seconds * rate / block); --n >= 0;)
                play();
        }

        // The parameter as a host's automation sets it; the message thread
        // acts at its next tick.
        void setCapture (bool on)
        {
            engine->parameters.getParameter ("capture")->setValueNotifyingHost (on ? 1.0f : 0.0f);
            engine->service();
        }

        bool analysed()
        {
            return MessagePump::until ([&]
            {
                engine->service();
                return ! engine->analysing && engine->message().startsWith (juce::String::fromUTF8 ("分析完成"));
            });
        }
    };

    int noteOnTickOfFirstChord (const juce::File& file, double& tempoAtZero)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        if (! in.openedOk() || ! midi.readFrom (in))
            return -1;
        int first = -1;
        tempoAtZero = 0.0;
        for (auto* e : *midi.getTrack (0))
        {
            if (e->message.isTempoMetaEvent() && e->message.getTimeStamp() == 0.0)
                tempoAtZero = 60.0 / e->message.getTempoSecondsPerQuarterNote();
            if (e->message.isNoteOn() && first < 0)
                first = (int) e->message.getTimeStamp();
        }
        return first;
    }
}

TEST (Capture, FromBarFiveLandsOnTheHostsBarsAndFollowsTheHost)
{
    Host host;
    host.setCapture (true);
    ASSERT_TRUE (host.engine->capturing());
    EXPECT_TRUE (host.engine->message().contains (juce::String::fromUTF8 ("捕获已开启")));

    host.playSeconds (16.0);
    host.engine->service();
    EXPECT_TRUE (host.engine->message().contains (juce::String::fromUTF8 ("正在捕获 0:1"))) << host.engine->message();
    EXPECT_TRUE (host.engine->message().contains (juce::String::fromUTF8 ("第 5 小节"))) << host.engine->message();

    host.setCapture (false);
    EXPECT_FALSE (host.engine->capturing());
    ASSERT_TRUE (host.analysed()) << host.engine->message();

    const auto doc = host.engine->document();
    EXPECT_TRUE (doc.captured);
    EXPECT_DOUBLE_EQ (16.0, doc.hostOrigin);
    ASSERT_EQ (1, doc.tempo.size());
    EXPECT_DOUBLE_EQ (120.0, doc.tempo[0].bpm);
    EXPECT_DOUBLE_EQ (0.0, doc.tempo[0].time);
    EXPECT_NEAR (16.0, doc.duration, 0.02);
    EXPECT_TRUE (doc.warning.isEmpty()) << doc.warning;
    EXPECT_TRUE (juce::File (doc.source).isAChildOf (ChordProcessor::captureFolder()));

    // The chords as they were played, in order.
    juce::StringArray labels;
    for (const auto& span : doc.chords)
        if (span.label != "N" && span.end - span.start > 0.5 && labels[labels.size() - 1] != span.label)
            labels.add (span.label);
    EXPECT_EQ (juce::StringArray ({ "C", "Am", "F", "G", "C", "Am", "F", "G" }), labels) << labels.joinIntoString (" ");

    // The MIDI file keeps the host's bars: its first chord on bar 5 (quarter 16).
    const auto midiFile = host.home.getSiblingFile (host.home.getFileName() + ".mid");
    ASSERT_TRUE (host.engine->exporting (midiFile));
    EXPECT_TRUE (host.engine->message().contains (juce::String::fromUTF8 ("按宿主小节"))) << host.engine->message();
    double tempo = 0.0;
    const int first = noteOnTickOfFirstChord (midiFile, tempo);
    EXPECT_NEAR (16 * 960, first, 240);
    EXPECT_DOUBLE_EQ (120.0, std::round (tempo * 1000.0) / 1000.0);
    midiFile.deleteFile();

    // The host plays again from bar 7 beat 3 (quarter 26): 5 s into the song, F.
    host.head.quarters = 26.0;
    host.play();
    EXPECT_TRUE (host.engine->followingHost.load());
    EXPECT_NEAR (5.0, host.engine->position.load(), 1.0e-9);
    // Before the recording began (bar 2) there is nothing to follow.
    host.head.quarters = 4.0;
    host.play();
    EXPECT_FALSE (host.engine->followingHost.load());
    // Stopped inside the song, the preview starts where the host stopped.
    host.head.quarters = 20.0;
    host.play();
    host.head.playing = false;
    host.play();
    host.engine->service();
    host.engine->service();
    EXPECT_NEAR (2.0, host.engine->position.load(), 1.0e-3);

    juce::File (doc.source).deleteFile();
}

TEST (Capture, HostMovesAreKeptInTheTakeAndItsMap)
{
    struct Case
    {
        const char* name;
        std::function<void (Host&)> play;
        double seconds;           // audio kept
        int tempoPoints;
        const char* warning;      // part of the document's note, "" for none
        double origin = 16.0;     // where the host was when recording began
    };

    const std::vector<Case> cases {
        { "a pause resumed where it stopped is one take",
          [] (Host& h) { h.playSeconds (3.0); h.head.playing = false; h.playSeconds (1.0); h.head.playing = true; h.playSeconds (3.0); },
          6.0, 1, "" },
        { "a loop back ends the take where it wrapped",
          [] (Host& h) { h.playSeconds (4.0); h.head.quarters = 16.0; h.playSeconds (2.0); },
          4.0, 1, "第 7 小节跳到了第 5 小节" },
        { "a tempo change is a point of the map",
          [] (Host& h) { h.playSeconds (2.0); h.head.bpm = 90.0; h.playSeconds (2.0); },
          4.0, 2, "" },
        { "a host that sends its position only now and then is counted on between",
          [] (Host& h) { h.head.every = 50; h.playSeconds (2.0); h.head.bpm = 90.0; h.head.asked = 0; h.playSeconds (2.0); },
          4.0, 2, "" },
        { "a host that names only the bar is counted on from the bar line",
          [] (Host& h) { h.head.barOnly = true; h.playSeconds (3.0); h.head.asked = 0; h.head.every = 40; h.playSeconds (3.0); },
          6.0, 1, "" },
        { "a bar-only host that jumps back is a loop",
          [] (Host& h) { h.head.barOnly = true; h.head.every = 40; h.playSeconds (4.0); h.head.quarters = 16.0; h.head.asked = 0; h.playSeconds (1.0); },
          4.0, 1, "第 7 小节跳到了第 5 小节" },
        { "a bar-only host started inside a bar: its sample position places it",
          [] (Host& h) { h.head.barOnly = true; h.head.every = 40; h.head.quarters = 17.0; h.playSeconds (2.0); },
          2.0, 1, "", 17.0 },
        { "no position from the host: audio kept, no bars",
          [] (Host& h) { h.head.present = false; h.playSeconds (2.0); },
          2.0, 0, "宿主没有提供播放位置" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Host host;
        host.setCapture (true);
        c.play (host);
        host.engine->service();
        host.setCapture (false);
        ASSERT_TRUE (host.analysed()) << host.engine->message();

        const auto doc = host.engine->document();
        EXPECT_NEAR (c.seconds, doc.duration, 2 * block / rate + 1.0e-9);
        EXPECT_EQ (c.tempoPoints, doc.tempo.size());
        EXPECT_EQ (c.tempoPoints > 0, doc.captured);
        if (doc.captured)
            EXPECT_NEAR (c.origin, doc.hostOrigin, 1.0e-9);
        if (juce::String (c.warning).isEmpty())
            EXPECT_TRUE (doc.warning.isEmpty()) << doc.warning;
        else
            EXPECT_TRUE (doc.warning.contains (juce::String::fromUTF8 (c.warning))) << doc.warning;
        if (c.tempoPoints == 2)
        {
            EXPECT_NEAR (2.0, doc.tempo[1].time, block / rate);
            EXPECT_NEAR (20.0, doc.tempo[1].beat, 1.0e-6 + block / rate * 2.0);
            EXPECT_DOUBLE_EQ (90.0, doc.tempo[1].bpm);
        }
        juce::File (doc.source).deleteFile();
    }
}

TEST (Capture, RefusalsLeaveEverythingAsItWas)
{
    {
        // The app on its own has no track to capture.
        Host app (juce::AudioProcessor::wrapperType_Standalone);
        app.setCapture (true);
        EXPECT_FALSE (app.engine->capturing());
        EXPECT_LT (app.engine->parameterValue ("capture"), 0.5f);
        EXPECT_TRUE (app.engine->message().contains (juce::String::fromUTF8 ("独立程序没有可捕获的音轨")));
    }
    {
        // Stopped before the host played: nothing to analyse, no new song.
        Host host;
        host.head.playing = false;
        host.setCapture (true);
        host.playSeconds (1.0);
        const auto songsBefore = host.engine->library().size();
        host.setCapture (false);
        EXPECT_TRUE (host.engine->message().contains (juce::String::fromUTF8 ("捕获不到 0.25 秒"))) << host.engine->message();
        EXPECT_EQ (songsBefore, host.engine->library().size());
        EXPECT_FALSE (host.engine->analysing.load());
    }
    {
        // While capturing, opening a file or analysing is refused.
        Host host;
        host.setCapture (true);
        host.playSeconds (1.0);
        EXPECT_FALSE (host.engine->analyse());
        EXPECT_EQ (juce::String::fromUTF8 ("请先停止捕获或等待分析完成。"), host.engine->message());
        EXPECT_FALSE (host.engine->loadAudio (juce::File ("/nonexistent.wav")));
        EXPECT_EQ (juce::String::fromUTF8 ("请先停止捕获或等待分析完成。"), host.engine->message());
        EXPECT_TRUE (host.engine->capturing());
    }
}

TEST (Capture, AProjectSavedWhileCapturingOpensWithCaptureOff)
{
    Host first;
    first.setCapture (true);
    first.playSeconds (0.5);
    juce::MemoryBlock state;
    first.engine->getStateInformation (state);

    Host second;
    second.engine->setStateInformation (state.getData(), (int) state.getSize());
    for (int tick = 0; tick < 3; ++tick)
        second.engine->service();
    EXPECT_FALSE (second.engine->capturing());
    EXPECT_LT (second.engine->parameterValue ("capture"), 0.5f);

    // A session opened over a running capture ends it without a trace.
    second.setCapture (true);
    second.playSeconds (0.5);
    ASSERT_TRUE (second.engine->capturing());
    const auto folderBefore = ChordProcessor::captureFolder().findChildFiles (juce::File::findFiles, false).size();
    second.engine->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (second.engine->capturing());
    EXPECT_EQ (folderBefore - 1, ChordProcessor::captureFolder().findChildFiles (juce::File::findFiles, false).size());
}

TEST (Capture, FifteenMinutesAtMost)
{
    // A low rate and large blocks keep the fifteen minutes small.
    Host host;
    host.engine->prepareToPlay (8000.0, 4096);
    host.setCapture (true);
    for (int b = 0; b < (int) (902.0 * 8000.0 / 4096); ++b)
    {
        host.play (4096);
        host.head.quarters += 4096 / 8000.0 * 2.0 - 4096 / rate * 2.0;   // play() advanced at 48 kHz
    }
    host.engine->service();
    EXPECT_FALSE (host.engine->capturing());
    EXPECT_LT (host.engine->parameterValue ("capture"), 0.5f);

    const auto doc = host.engine->document();
    EXPECT_DOUBLE_EQ (900.0, doc.duration);
    EXPECT_TRUE (doc.warning.contains (juce::String::fromUTF8 ("15 分钟上限"))) << doc.warning;
    host.engine->cancelAnalysis();
    ASSERT_TRUE (MessagePump::until ([&] { host.engine->service(); return ! host.engine->analysing.load(); }));
    juce::File (doc.source).deleteFile();
}
