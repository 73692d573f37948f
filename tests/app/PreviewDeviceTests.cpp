// The preview through a real device: the engine plays a song through the
// app's audio output on a JACK server of its own (dummy driver), and a second
// JACK client, started here, records the engine's output ports. What it
// records must be the song.

#include "app/AudioOutput.h"
#include "engine/ChordProcessor.h"

#include "DummyJack.h"
#include "../engine/ProcessorTestAccess.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

namespace
{
    constexpr double rate = 48000.0;

    // Records the first `capacity` frames that reach its two input ports
    // after it is armed. The buffers are made before the client runs, so
    // JACK's process thread only copies.
    class Recorder
    {
    public:
        explicit Recorder (size_t capacity) : left (capacity), right (capacity) {}

        ~Recorder()
        {
            if (client != nullptr)
            {
                jack_deactivate (client);
                jack_client_close (client);
            }
        }

        juce::String open()
        {
            jack_status_t status {};
            client = jack_client_open ("vorla-recorder", JackNoStartServer, &status);
            if (client == nullptr)
                return "no JACK client: status " + juce::String ((int) status);
            ports[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            ports[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (ports[0] == nullptr || ports[1] == nullptr)
                return "cannot register the recorder's ports";
            jack_set_process_callback (client, &Recorder::process, this);
            if (jack_activate (client) != 0)
                return "cannot activate the recorder";
            return {};
        }

        // Connects every audio output port of other clients except the
        // server's own ("system"), in order, to the recorder's inputs.
        int connectOutputsOf (juce::StringArray& connected)
        {
            const char** names = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
            int made = 0;
            for (int i = 0; names != nullptr && names[i] != nullptr && made < 2; ++i)
            {
                const juce::String name (names[i]);
                if (name.startsWith ("system:") || name.startsWith ("vorla-recorder:"))
                    continue;
                if (jack_connect (client, names[i], jack_port_name (ports[made])) == 0)
                {
                    connected.add (name);
                    ++made;
                }
            }
            jack_free (names);
            return made;
        }

        void arm() { armed = true; }
        void disarm() { armed = false; }
        size_t frames() const { return written.load(); }

        std::vector<float> left, right;

    private:
        static int process (jack_nframes_t n, void* self)
        {
            auto& r = *static_cast<Recorder*> (self);
            if (! r.armed.load())
                return 0;
            const auto* inL = static_cast<const float*> (jack_port_get_buffer (r.ports[0], n));
            const auto* inR = static_cast<const float*> (jack_port_get_buffer (r.ports[1], n));
            size_t at = r.written.load();
            for (jack_nframes_t i = 0; i < n && at < r.left.size(); ++i, ++at)
            {
                r.left[at] = inL[i];
                r.right[at] = inR[i];
            }
            r.written = at;
            return 0;
        }

        jack_client_t* client = nullptr;
        jack_port_t* ports[2] {};
        std::atomic<bool> armed { false };
        std::atomic<size_t> written { 0 };
    };

    std::unique_ptr<juce::XmlElement> jackState()
    {
        auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        state->setAttribute ("deviceType", "JACK");
        state->setAttribute ("audioOutputDeviceName", "system");
        return state;
    }

    float song (int channel, juce::int64 frame)
    {
        // A tone under noise: loud enough to find, never repeating.
        const double t = (double) frame / rate;
        return 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * t) + 0.4f * TestAudio::noise (channel, frame);
    }

    // The best normalised cross-correlation of `pattern` against `signal`
    // over the lags first..last, and the lag where it is.
    std::pair<double, int> bestMatch (const std::vector<float>& signal, size_t used, const std::vector<float>& pattern, int first, int last)
    {
        double patternEnergy = 0.0;
        for (float x : pattern)
            patternEnergy += (double) x * x;
        std::pair<double, int> best { -1.0, -1 };
        for (int lag = std::max (0, first); lag <= last && (size_t) lag + pattern.size() <= used; ++lag)
        {
            double cross = 0.0, energy = 0.0;
            for (size_t i = 0; i < pattern.size(); ++i)
            {
                const double x = signal[(size_t) lag + i];
                cross += x * pattern[i];
                energy += x * x;
            }
            if (energy > 0.0)
                if (const double ncc = cross / std::sqrt (energy * patternEnergy); ncc > best.first)
                    best = { ncc, lag };
        }
        return best;
    }
}

TEST (PreviewDevice, ARecordingOfThePreviewIsTheSong)
{
    DummyJack jack ("vorla-test-preview");
    ASSERT_TRUE (jack.started) << "jackd (Debian jackd2) must be installed; scripts/setup.sh installs it";

    const auto folder = juce::File::createTempFile ("vorla-device");
    folder.createDirectory();
    const auto file = TestAudio::writeExact (folder.getChildFile ("song.wav"), rate, (juce::int64) (6 * rate), 2, song);

    {
        ChordProcessor engine;
        AudioOutput output;
        const auto state = jackState();
        ASSERT_EQ (output.open (state.get()), "");
        ASSERT_NE (output.devices().getCurrentAudioDevice(), nullptr);
        ASSERT_EQ (output.devices().getCurrentAudioDevice()->getCurrentSampleRate(), rate);
        output.attach (engine);
        ASSERT_TRUE (engine.loadAudio (file));

        Recorder recorder ((size_t) (4 * rate));
        ASSERT_EQ (recorder.open(), "");
        juce::StringArray connected;
        ASSERT_EQ (recorder.connectOutputsOf (connected), 2) << connected.joinIntoString (", ");

        recorder.arm();
        engine.seek (0.5);
        const int callbacksBefore = engine.audioCallbacks.load();
        engine.preview (true);
        ASSERT_TRUE (engine.previewing.load());

        // The engine's own timer needs a running message loop; the test
        // serves it by hand, as the timer would.
        const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (recorder.frames() < (size_t) (2.5 * rate) && juce::Time::getMillisecondCounterHiRes() < end)
        {
            juce::Thread::sleep (20);
            engine.service();
        }
        const double reached = engine.position.load();
        engine.preview (false);
        recorder.disarm();
        const int callbacks = engine.audioCallbacks.load() - callbacksBefore;
        output.detach();

        EXPECT_GE (recorder.frames(), (size_t) (2.5 * rate)) << "the device ran for 2.5 s of audio";
        EXPECT_GE (callbacks, (int) (2.0 * rate / 512)) << "callbacks while recording";
        EXPECT_GT (reached, 0.5 + 1.5) << "the position advanced with the audio";
        EXPECT_LT (reached, 0.5 + 4.0);

        // Where the preview begins in the recording (the read-ahead may add
        // a little silence first), then how well 0.5 s of the song from
        // 0.2 s into the preview matches what was recorded around there.
        const size_t used = recorder.frames();
        int onset = -1;
        for (size_t i = 0; i < used && onset < 0; ++i)
            if (std::abs (recorder.left[i]) > 0.01f)
                onset = (int) i;
        ASSERT_GE (onset, 0) << "the recording is silent";

        const juce::int64 from = (juce::int64) (0.5 * rate) + (juce::int64) (0.2 * rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> pattern ((size_t) (0.5 * rate));
            for (size_t i = 0; i < pattern.size(); ++i)
                pattern[i] = song (ch, from + (juce::int64) i);
            const auto& recorded = ch == 0 ? recorder.left : recorder.right;
            const auto [ncc, lag] = bestMatch (recorded, used, pattern, onset - 4800, onset + (int) (0.2 * rate) + 4800);
            EXPECT_GT (ncc, 0.9) << "channel " << ch << " at lag " << lag << ", preview heard from " << onset;
        }
    }
    folder.deleteRecursively();
}

// Slowed to half speed and transposed by three semitones on a real device:
// the recording keeps the song's tone three semitones up, and the playhead
// moves through the song at half the recording's pace.
TEST (PreviewDevice, ARecordingOfASlowedTransposedPreviewKeepsItsPitchAndSongTime)
{
    DummyJack jack ("vorla-test-slowed");
    ASSERT_TRUE (jack.started) << "jackd (Debian jackd2) must be installed; scripts/setup.sh installs it";

    const auto folder = juce::File::createTempFile ("vorla-device");
    folder.createDirectory();
    const auto tone = [] (int, juce::int64 frame) {
        return 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * (double) frame / rate);
    };
    const auto file = TestAudio::writeExact (folder.getChildFile ("tone.wav"), rate, (juce::int64) (6 * rate), 2, tone);

    {
        ChordProcessor engine;
        AudioOutput output;
        const auto state = jackState();
        ASSERT_EQ (output.open (state.get()), "");
        output.attach (engine);
        ASSERT_TRUE (engine.loadAudio (file));
        engine.setSpeed (0.5);
        engine.setParameterValue ("transpose", 3.0f);
        engine.setParameterValue ("previewPitch", 1.0f);

        Recorder recorder ((size_t) (4 * rate));
        ASSERT_EQ (recorder.open(), "");
        juce::StringArray connected;
        ASSERT_EQ (recorder.connectOutputsOf (connected), 2) << connected.joinIntoString (", ");

        recorder.arm();
        engine.seek (0.5);
        engine.preview (true);

        // The playhead's song time against the recording's wall time, from
        // once the preview sounds.
        const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        std::vector<std::pair<size_t, double>> heard;
        while (recorder.frames() < (size_t) (3.0 * rate) && juce::Time::getMillisecondCounterHiRes() < end)
        {
            juce::Thread::sleep (20);
            engine.service();
            // A reading is kept only when the recording did not grow while
            // it was taken: a thread held up between its two halves would
            // pair a playhead with a later recording.
            const size_t frames = recorder.frames();
            const double position = engine.position.load();
            if (recorder.frames() == frames)
                heard.emplace_back (frames, position);
        }
        engine.preview (false);
        recorder.disarm();
        output.detach();

        const size_t used = recorder.frames();
        ASSERT_GE (used, (size_t) (3.0 * rate)) << "the device ran for 3 s of audio";
        int onset = -1;
        for (size_t i = 0; i < used && onset < 0; ++i)
            if (std::abs (recorder.left[i]) > 0.01f)
                onset = (int) i;
        ASSERT_GE (onset, 0) << "the recording is silent";
        ASSERT_LT (onset + (int) (1.0 * rate), (int) used);

        const double want = 330.0 * std::pow (2.0, 3.0 / 12.0);
        for (const auto* channel : { &recorder.left, &recorder.right })
            EXPECT_NEAR (TestAudio::peakFrequency (channel->data() + onset + (int) (0.3 * rate), 16384, rate, 200.0, 1000.0),
                         want, want * 0.01);

        // Between two readings a second of recording apart, the song moved
        // half a second.
        const auto at = [&] (size_t frame) {
            return std::find_if (heard.begin(), heard.end(), [frame] (const auto& h) { return h.first >= frame; });
        };
        const auto a = at ((size_t) onset + (size_t) (0.5 * rate));
        const auto b = at ((size_t) onset + (size_t) (2.0 * rate));
        ASSERT_TRUE (a != heard.end() && b != heard.end());
        const double wall = (double) (b->first - a->first) / rate;
        EXPECT_NEAR ((b->second - a->second) / wall, 0.5, 0.05) << "over " << wall << " s of recording";
    }
    folder.deleteRecursively();
}
