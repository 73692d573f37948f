// The editor inside a host: the capture button where the app has its audio
// settings, a capture made by clicking it while the host plays, and the
// playhead, the chord list and the diagrams following the host afterwards.

#include "EditorFixture.h"
#include "../analysis/TempoSongs.h"

using namespace EditorTest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    struct HostHead : juce::AudioPlayHead
    {
        bool playing = true;
        double quarters = 16.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setPpqPosition (quarters);
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }
    };

    // A session whose engine was made by a host's plug-in wrapper.
    struct PluginSession
    {
        PluginSession()
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
            session = std::make_unique<Session>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            session->engine.setPlayHead (&head);
            // Blocks come faster than real time, as in a host's offline bounce.
            session->engine.setNonRealtime (true);
            session->open();
        }

        // One host block of the song (silence past its end).
        void play (const juce::AudioBuffer<float>& song)
        {
            juce::AudioBuffer<float> buffer (2, block);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < block; ++k)
                    buffer.setSample (ch, k, fed + k < song.getNumSamples() ? song.getSample (0, (int) (fed + k)) : 0.0f);
            juce::MidiBuffer midi;
            session->engine.processBlock (buffer, midi);
            if (head.playing)
            {
                fed += block;
                head.quarters += block / rate * 2.0;
            }
        }

        HostHead head;
        std::unique_ptr<Session> session;
        juce::int64 fed = 0;
    };
}

TEST (EditorCapture, TheButtonIsThereOnlyInsideAHost)
{
    Session app;
    app.open();
    app.tick();
    EXPECT_TRUE (app.editor->settingsButton.isVisible());
    EXPECT_FALSE (app.editor->captureButton.isVisible());

    PluginSession plugin;
    auto& e = *plugin.session->editor;
    plugin.session->tick();
    EXPECT_FALSE (e.settingsButton.isVisible());
    ASSERT_TRUE (e.captureButton.isVisible());
    EXPECT_EQ (utf8 ("开启捕获"), e.captureButton.getButtonText());
    EXPECT_EQ (e.settingsButton.getBounds(), e.captureButton.getBounds());
    EXPECT_TRUE (e.getLocalBounds().contains (e.captureButton.getBounds()));
}

TEST (EditorCapture, ACaptureClickedOnAndOffShowsItsChordsAndFollowsTheHost)
{
    PluginSession plugin;
    auto& s = *plugin.session;
    auto& e = *s.editor;
    const auto song = tempoSongs::render (tempoSongs::Song { 120.0, false, 16.0, 0.0 }, rate);

    e.captureButton.onClick();
    s.tick();
    ASSERT_TRUE (s.engine.capturing());
    EXPECT_EQ (utf8 ("● 停止捕获"), e.captureButton.getButtonText());
    EXPECT_FALSE (e.importButton.isEnabled());
    EXPECT_FALSE (e.analyseButton.isEnabled());
    EXPECT_TRUE (e.captureButton.isEnabled());

    for (int b = 0; b < (int) (16.0 * rate / block); ++b)
        plugin.play (song);
    s.tick();
    EXPECT_TRUE (s.engine.message().contains (utf8 ("正在捕获 0:1"))) << s.engine.message();

    e.captureButton.onClick();
    ASSERT_TRUE (s.pumpUntil ([&] { s.tick(); return ! s.engine.analysing && s.engine.message().startsWith (utf8 ("分析完成")); }))
        << s.engine.message();
    s.tick();
    EXPECT_EQ (utf8 ("开启捕获"), e.captureButton.getButtonText());
    EXPECT_TRUE (e.importButton.isEnabled());
    ASSERT_GE (e.documentCopy.chords.size(), 8);

    // The host plays on from bar 7 beat 2 (quarter 25): 4.5 s into the
    // capture, the third bar, F. The list's playing row, the timeline's
    // playhead and the diagram all say so.
    plugin.head.quarters = 25.0;
    plugin.play (song);
    EXPECT_TRUE (s.engine.followingHost.load());
    e.animate();
    ASSERT_GE (e.playingRow, 0);
    EXPECT_EQ (juce::String ("F"), e.documentCopy.chords[e.playingRow].label);
    EXPECT_NEAR (4.5, e.current(), 1.0e-9);
    s.tick();
    EXPECT_EQ (juce::String ("F"), e.diagrams.currentName());
    EXPECT_EQ (juce::String ("G"), e.diagrams.nextName());

    // Further on, the host moves into bar 9 (quarter 33): 8.5 s, C again.
    plugin.head.quarters = 33.0;
    plugin.play (song);
    e.animate();
    s.tick();
    ASSERT_GE (e.playingRow, 0);
    EXPECT_EQ (juce::String ("C"), e.documentCopy.chords[e.playingRow].label);
    EXPECT_EQ (juce::String ("C"), e.diagrams.currentName());

    juce::File (s.engine.document().source).deleteFile();
}
