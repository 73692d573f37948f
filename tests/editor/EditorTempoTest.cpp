/*
 * Drives the editor's key box, grid offset field and tempo buttons on a real engine, then checks
 * the document, the undo history and the texts shown. A control is changed or its callback is
 * called by hand, and the session is ticked before labels and fields are read. The rows of a case
 * table share one session, so their order matters: each starts from what the row before left
 * behind.
 */
#include "EditorFixture.h"
#include "../analysis/TempoSongs.h"

using namespace EditorTest;

namespace
{
    // C - Am - F - G, 2 s each, on the loaded song; no undo step.
    void installProgression (Session& s)
    {
        s.setChords ({ { 0, 2, "C" }, { 2, 4, "Am" }, { 4, 6, "F" }, { 6, 8, "G" } });
    }
}

// The key box sets the key as one undo step; the labels show the key in use
// and what to play with the transposition and capo; "自动推测原调" goes back
// to the estimate.
TEST (EditorTempo, KeyChoiceAndSummary)
{
    // The box has not been touched yet, so this first label comes from the estimate over the
    // installed chords.
    Session s;
    s.open();
    s.loadSong (10.0);
    installProgression (s);
    EXPECT_EQ (s.editor->keyLabel.getText(), utf8 ("推测原调 C"));

    struct Case { int keyId; int transpose, capo; const char* key; const char* summary; };
    // The sounding key is the key moved by the transposition, and the shape is the sounding key
    // moved down by the capo. G with -2 and capo 3 sounds as F, and three semitones below F is D.
    // A transposition of 12 comes round to the same name, so C#m stays C#m.
    const Case cases[] = {
        { 1, 0, 0, "推测原调 C", "发声 C / Capo 0 品 / 指型 C" },
        { 1, 2, 2, "推测原调 C", "发声 D / Capo 2 品 / 指型 C" },
        { 16, 0, 0, "原调 G", "发声 G / Capo 0 品 / 指型 G" },
        { 16, -2, 3, "原调 G", "发声 F / Capo 3 品 / 指型 D" },
        { 21, 0, 5, "原调 Am", "发声 Am / Capo 5 品 / 指型 Em" },
        { 5, 12, 0, "原调 C#m", "发声 C#m / Capo 0 品 / 指型 C#m" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        s.engine.setParameterValue ("transpose", (float) c.transpose);
        s.engine.setParameterValue ("capo", (float) c.capo);
        // Kept because only a row that changes the override has an undo step to take back.
        const auto overrideBefore = s.engine.document().keyOverride;
        s.editor->keyBox.setSelectedId (c.keyId, juce::sendNotificationSync);
        s.tick();
        s.tick();
        EXPECT_EQ (s.editor->keyLabel.getText(), utf8 (c.key));
        EXPECT_EQ (s.editor->summaryLabel.getText(), utf8 (c.summary));
        EXPECT_EQ (s.editor->keyBox.getSelectedId(), c.keyId);

        if (s.engine.document().keyOverride != overrideBefore)
        {
            ASSERT_TRUE (s.engine.canUndo());
            s.engine.undo();
            EXPECT_EQ (s.engine.document().keyOverride, overrideBefore) << "one key choice is one undo step";
            s.tick();
            // Chooses the key again after the undo, so the next row starts from it: the second G
            // row then finds G already set.
            s.editor->keyBox.setSelectedId (c.keyId, juce::sendNotificationSync);
            s.tick();
        }
    }
}

// The grid offset is kept within the song, and the same value again is no new step.
TEST (EditorTempo, GridOffsetIsLimitedToTheSong)
{
    Session s;
    s.open();
    s.loadSong (3.0);
    const auto steps = ChordProcessorTestAccess::undoDepth (s.engine);

    struct Case { const char* typed; double stored; bool newStep; };
    // "5" is cut to the 3 s length. An empty field means 0, a change from 3, while ".." also gives
    // 0, which is already stored and so adds no step.
    const Case cases[] = { { "1.25", 1.25, true }, { "1.25", 1.25, false }, { "5", 3.0, true }, { "", 0.0, true }, { "..", 0.0, false } };
    size_t expected = steps;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        s.editor->gridOffsetField.setText (c.typed, juce::dontSendNotification);
        // The text was set without notification, so calling the focus handler is what commits it.
        s.editor->gridOffsetField.onFocusLost();
        expected += c.newStep ? 1 : 0;
        EXPECT_DOUBLE_EQ (s.engine.document().gridOffset, c.stored);
        EXPECT_EQ (ChordProcessorTestAccess::undoDepth (s.engine), expected);
        s.tick();
        // The field is rewritten from the stored value with three decimals: a typed "5" reads
        // "3.000".
        EXPECT_EQ (s.editor->gridOffsetField.getText(), juce::String (c.stored, 3));
    }
}

// "检测 BPM" on a steady 120 bpm song runs the tempo job; "采用 BPM" then
// makes 120.0 the export tempo, one undo step, without touching the chords.
TEST (EditorTempo, DetectAndAdoptASteadyTempo)
{
    Session s;
    s.open();
    const auto file = tempoSongs::write (s.temp.folder.getChildFile ("steady120.wav"), { 120.0, false, 40.0 });
    ASSERT_TRUE (s.engine.loadAudio (file));
    s.tick();
    EXPECT_FALSE (s.editor->adoptBpmButton.isEnabled()) << "nothing detected yet";
    // Calling the handler directly bypasses the disabled state, so the handler itself has to leave
    // the tempo alone when there is no detected value.
    s.editor->adoptBpmButton.onClick();
    EXPECT_FLOAT_EQ (s.engine.parameterValue ("bpm"), 120.0f) << "the default, untouched";
    // 90 differs from both the default and the song's 120, so a detection that wrote the export
    // tempo would show.
    s.engine.setParameterValue ("bpm", 90.0f);

    s.editor->detectBpmButton.onClick();
    ASSERT_TRUE (s.engine.analysing.load());
    const auto end = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    // The deadline turns a job that never ends into a failed assertion instead of a hung test run.
    while (s.engine.analysing.load() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::Thread::sleep (50);
        s.engine.service();
    }
    ASSERT_FALSE (s.engine.analysing.load()) << "the tempo job did not finish in 2 minutes";
    SCOPED_TRACE (s.engine.message());
    s.tick();

    const auto doc = s.engine.document();
    EXPECT_NEAR (doc.detectedBpm, 120.0, 0.05);
    EXPECT_TRUE (s.editor->bpmLabel.getText().startsWith (utf8 ("估算：120.0 BPM"))) << s.editor->bpmLabel.getText();
    EXPECT_FLOAT_EQ (s.engine.parameterValue ("bpm"), 90.0f) << "detecting does not change the export tempo";
    ASSERT_TRUE (s.editor->adoptBpmButton.isEnabled());

    // Taken after detection, so the undo below must remove the adoption alone and keep the
    // detected tempo.
    const auto before = s.engine.document();
    s.editor->adoptBpmButton.onClick();
    EXPECT_NEAR (s.engine.parameterValue ("bpm"), 120.0f, 0.05f);
    EXPECT_NEAR (s.engine.document().bpm, 120.0, 0.05);
    EXPECT_EQ (s.engine.message(), utf8 ("已采用 ") + juce::String (doc.detectedBpm, 1) + utf8 (" BPM 用于MIDI导出；原音频播放速度保持。"));
    s.engine.undo();
    EXPECT_EQ (s.engine.document(), before);
}
