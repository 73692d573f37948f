/*
 * Tests the rules by which the editor's controls, status line, selection and text fields follow
 * the engine's state and document. The usual path is to copy the engine's document, change the
 * copy, hand it back with replace, and run s.tick() so that the editor takes it over; only then
 * are its fields read. Other tests go the opposite way, working a control and reading the engine.
 * User choices such as a selected chord or half-typed lyrics must survive such a refresh, apart
 * from the cases tested here.
 */
#include "EditorFixture.h"
#include "document/ChordSymbol.h"

using namespace EditorTest;

namespace
{
    // The engine situations that decide which controls are usable: nothing loaded, a song loaded,
    // or an analysis job running on a song.
    enum class State { noAudio, audio, analysing };

    // The expected enabled state for each control or group. Some flags cover several controls:
    // midi also stands for the drag button, editing for five chord buttons, and transpose for the
    // transpose and capo sliders, the key box and the preview pitch toggle.
    struct RuleCase
    {
        State state;
        bool import, analyse, preview, cancel, save, midi, print, editing, settings, detectBpm, transpose, saveLyrics;
    };

    // Which controls the timer enables: without audio nothing that needs a
    // song; with a freshly loaded song (one unedited "N" span, nothing
    // selected) everything but the chord edit buttons; during a job only
    // cancelling.
    const RuleCase ruleCases[] = {
        //                  import analyse preview cancel save  midi   print  edit   settings bpm   transp lyrics
        { State::noAudio,   true,  false,  false,  false, false, false, false, false, true,    false, true,  false },
        { State::audio,     true,  true,   true,   false, true,  true,  true,  false, true,    true,  true,  true },
        { State::analysing, false, false,  false,  true,  false, false, false, false, false,   false, false, false },
    };

    const char* name (State s)
    {
        return s == State::noAudio ? "no audio" : s == State::audio ? "audio" : "analysing";
    }
}

// Builds a new Session for each row and compares the controls with the table, then checks the
// status line, which has a different form while a job runs.
TEST (EditorRules, EnabledStatesAndStatusLineFollowTheEngine)
{
    for (const auto& c : ruleCases)
    {
        SCOPED_TRACE (name (c.state));
        Session s;
        s.open();
        // The analysing row loads a much longer song, 240 against 4, so that the job is still
        // running when the controls are checked.
        if (c.state != State::noAudio)
            s.loadSong (c.state == State::analysing ? 240.0 : 4.0);
        if (c.state == State::analysing)
        {
            ASSERT_TRUE (s.engine.analyse());
            s.tick();
            ASSERT_TRUE (s.engine.analysing.load()) << "the job ended before the editor saw it";
        }

        auto& e = *s.editor;
        EXPECT_EQ (e.importButton.isEnabled(), c.import);
        EXPECT_EQ (e.analyseButton.isEnabled(), c.analyse);
        EXPECT_EQ (e.previewButton.isEnabled(), c.preview);
        EXPECT_EQ (e.cancelButton.isEnabled(), c.cancel);
        EXPECT_EQ (e.saveButton.isEnabled(), c.save);
        EXPECT_EQ (e.midiButton.isEnabled(), c.midi);
        EXPECT_EQ (e.dragButton.isEnabled(), c.midi);
        EXPECT_EQ (e.printButton.isEnabled(), c.print);
        for (auto* b : { &e.applyButton, &e.splitButton, &e.mergeButton, &e.deleteButton, &e.auditionButton })
            EXPECT_EQ (b->isEnabled(), c.editing) << b->getButtonText();
        // Undo has no column in the table because it depends on the engine's history as well as on
        // the state; a running job must disable it either way.
        EXPECT_EQ (e.undoButton.isEnabled(), c.state != State::analysing && s.engine.canUndo());
        EXPECT_EQ (e.settingsButton.isEnabled(), c.settings);
        EXPECT_EQ (e.settingsButton.getButtonText(), utf8 ("音频设置"));
        EXPECT_EQ (e.detectBpmButton.isEnabled(), c.detectBpm);
        // The casts give the list one element type, which the range-based for needs to deduce it
        // from controls of different classes.
        for (juce::Component* v : { (juce::Component*) &e.transposeSlider, (juce::Component*) &e.capoSlider,
                                    (juce::Component*) &e.keyBox, (juce::Component*) &e.previewPitchToggle })
            EXPECT_EQ (v->isEnabled(), c.transpose);
        EXPECT_EQ (e.saveLyricsButton.isEnabled(), c.saveLyrics);

        // The view and navigation controls keep working in every state.
        for (juce::Component* v : { (juce::Component*) &e.backButton, (juce::Component*) &e.forwardButton,
                                    (juce::Component*) &e.followToggle, (juce::Component*) &e.loopToggle,
                                    (juce::Component*) &e.zoomSlider, (juce::Component*) &e.scrollSlider,
                                    (juce::Component*) &e.chordField, (juce::Component*) &e.timeline })
            EXPECT_TRUE (v->isEnabled());

        const auto message = s.engine.message();
        // The tooltip holds the bare message in every state, even when the visible line adds the
        // progress to it.
        EXPECT_EQ (e.statusLabel.getTooltip(), message);
        if (c.state == State::analysing)
        {
            EXPECT_TRUE (e.statusText().startsWith (message + "  ")) << e.statusText();
            EXPECT_TRUE (e.statusText().endsWith (" %")) << e.statusText();
            // Cuts the number out of the line: from a text ending in two spaces and "42 %", the
            // first call leaves "42 %" and the second leaves "42".
            const auto percent = e.statusText().fromLastOccurrenceOf ("  ", false, false).upToFirstOccurrenceOf (" ", false, false);
            EXPECT_TRUE (percent.containsOnly ("0123456789") && percent.isNotEmpty()) << percent;
            EXPECT_LE (percent.getIntValue(), 100);
            // Ends the long job here, so the Session is not closed with the whole analysis still
            // to run.
            s.engine.cancelAnalysis();
        }
        else
        {
            EXPECT_EQ (e.statusText(), message);
        }
    }
}

// Checks captions that depend on engine parameters, first as the constructor leaves them and then
// after a parameter change and a tick.
TEST (EditorRules, FirstTickRenamesTheSettingsButtonAndShowsTheTempoLine)
{
    Session s;
    s.open();
    // The constructor already ran one tick: the creation caption is gone.
    EXPECT_EQ (s.editor->settingsButton.getButtonText(), utf8 ("音频设置"));
    EXPECT_EQ (s.editor->bpmLabel.getText(), utf8 ("BPM：未分析"));
    EXPECT_EQ (s.editor->previewButton.getButtonText(), utf8 ("试听原音频"));

    s.engine.setParameterValue ("previewPitch", 1.0f);
    s.tick();
    EXPECT_EQ (s.editor->previewButton.getButtonText(), utf8 ("试听（随变调）"));
    EXPECT_TRUE (s.editor->previewPitchToggle.getToggleState());

    EXPECT_FALSE (s.editor->gridBox.isEnabled());
    s.engine.setParameterValue ("timing", 1.0f);
    s.tick();
    EXPECT_TRUE (s.editor->gridBox.isEnabled());
    // The parameter value 1 is item 2 in the box, because ComboBox item ids start at 1 and 0 means
    // that nothing is selected.
    EXPECT_EQ (s.editor->timingBox.getSelectedId(), 2);
}

// After an analysis replaces the unedited "N" placeholder of a fresh import,
// the first real chord is selected even though the user had the placeholder
// selected; a later change keeps the user's own choice.
TEST (EditorRules, AnalysisResultSelectsTheFirstRealChord)
{
    Session s;
    s.open();
    s.loadSong (8.0);
    ASSERT_EQ (s.editor->documentCopy.chords.size(), 1);
    // -1 means that no chord is selected, which is how a newly loaded song starts.
    EXPECT_EQ (s.editor->selectedRow, -1);
    s.editor->select (0);
    EXPECT_EQ (s.editor->selectedRow, 0);

    auto result = s.engine.document();
    result.chords.clear();
    // The list opens with an "N" span, so the first real chord is row 1 and not row 0; selecting
    // simply the first row would fail the test.
    const std::tuple<double, double, const char*> spans[] = { { 0, 1, "N" }, { 1, 3, "Am" }, { 3, 5, "F" }, { 5, 8, "G" } };
    for (auto [start, end, label] : spans)
    {
        ChordSpan span;
        span.start = start;
        span.end = end;
        span.label = label;
        result.chords.add (span);
    }
    // Hands the result to the engine as a finished job would, so the test gets known chords
    // without running an analysis.
    ChordProcessorTestAccess::finishJob (s.engine, result, {}, false);
    s.tick();

    ASSERT_EQ (s.editor->documentCopy.chords.size(), 4);
    EXPECT_EQ (s.editor->selectedRow, 1);
    EXPECT_EQ (s.editor->chordField.getText(), "Am");
    // The selected span's times, 1 and 3, are shown with three decimals.
    EXPECT_EQ (s.editor->startField.getText(), "1.000");
    EXPECT_EQ (s.editor->endField.getText(), "3.000");
    EXPECT_TRUE (s.editor->applyButton.isEnabled());

    s.editor->select (3);
    auto renamed = s.engine.document();
    // Row 0 now holds a real chord, so choosing the first real chord again would move the
    // selection there. The user's row 3 has to stay instead.
    renamed.chords.getReference (0).label = "C";
    s.engine.replace (renamed, true);
    s.tick();
    EXPECT_EQ (s.editor->selectedRow, 3);
    EXPECT_EQ (s.editor->chordField.getText(), "G");

    // A shorter document pulls the selection back to its last span.
    auto shorter = s.engine.document();
    // Removes rows 2 and 3, which leaves two spans. The selected row 3 no longer exists and has to
    // move to row 1, the new last one.
    shorter.chords.removeRange (2, 2);
    s.engine.replace (shorter, true);
    s.tick();
    EXPECT_EQ (s.editor->selectedRow, 1);
}

// Covers the lyrics and the title separately: a field with unsaved typing keeps its text, while
// the other one takes the engine's value.
TEST (EditorRules, RefreshLeavesLyricsBeingTypedAlone)
{
    struct Case { const char* what; bool typeLyrics, typeTitle; };
    const Case cases[] = { { "nothing typed", false, false }, { "lyrics typed", true, false }, { "title typed", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s;
        s.open();
        s.loadSong (8.0);

        if (c.typeLyrics)
            s.editor->lyricsEditor.setText (utf8 ("[00:01.00]我正在打字"), juce::sendNotification);
        if (c.typeTitle)
            s.editor->titleEditor.setText (utf8 ("我的标题"), juce::sendNotification);
        // The text editors report a change through the message queue, so the dirty flags are
        // reliable only after the pending messages have run.
        Session::deliverPending();
        EXPECT_EQ (s.editor->lyricsDirty, c.typeLyrics);
        EXPECT_EQ (s.editor->metaDirty, c.typeTitle);

        // Meanwhile the document changes in the engine.
        auto doc = s.engine.document();
        doc.lyrics = ChordDocument::parseLyrics ("[00:02.00]engine line", doc.duration);
        doc.title = "engine title";
        s.engine.replace (doc, true);
        s.tick();

        EXPECT_EQ (s.editor->documentCopy.title, "engine title");
        // Compared with lyricText() and not with the string parsed above, because the editor shows
        // the text written out from the parsed cues.
        EXPECT_EQ (s.editor->lyricsEditor.getText(), c.typeLyrics ? utf8 ("[00:01.00]我正在打字") : doc.lyricText());
        EXPECT_EQ (s.editor->titleEditor.getText(), c.typeTitle ? utf8 ("我的标题") : juce::String ("engine title"));
        // The cues come from the engine's document, not from the text field, so they change even
        // while other lyrics are being typed.
        ASSERT_EQ (s.editor->lyricCues.size(), 1u);
        EXPECT_EQ (s.editor->lyricCues[0].text, "engine line");
        // The refresh must leave the flag as it was: clearing it would let the next refresh
        // overwrite the typed lyrics.
        EXPECT_EQ (s.editor->lyricsDirty, c.typeLyrics);
    }
}

// The loop toggle loops the practice range when there is one, else the
// selected chord, and shows the engine's refusal when there is neither.
TEST (EditorRules, PracticeLoopToggle)
{
    struct Case { const char* what; double rangeStart, rangeEnd; int row; bool on; double start, end; };
    // The range wins if it is long enough, in either direction: 10 to 4 loops 4 to 10. A range
    // from 3 to 3.04 is too short, so row 2 gives 5 to 12. With neither range nor chord, the loop
    // stays off.
    const Case cases[] = {
        { "no range, nothing selected", 0, 0, -1, false, 0, 0 },
        { "no range, a chord selected", 0, 0, 1, true, 2, 5 },
        { "a shift-dragged range", 10, 4, 1, true, 4, 10 },
        { "a range too short uses the chord", 3, 3.04, 2, true, 5, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s;
        s.open();
        s.loadSong (12.0);
        auto doc = s.engine.document();
        doc.chords.clear();
        for (auto [a, b] : { std::pair { 0.0, 2.0 }, std::pair { 2.0, 5.0 }, std::pair { 5.0, 12.0 } })
        {
            ChordSpan span;
            span.start = a;
            span.end = b;
            span.label = "C";
            doc.chords.add (span);
        }
        s.engine.replace (doc, false);
        s.tick();
        s.engine.setPractice (c.rangeStart, c.rangeEnd, false);
        // Set after the tick above, because a tick that takes in a new document may change the
        // selection itself.
        s.editor->selectedRow = c.row;

        s.editor->loopToggle.setToggleState (true, juce::sendNotificationSync);
        s.tick();
        EXPECT_EQ (s.engine.practiceOn.load(), c.on);
        // When the engine refuses the loop, the tick has to switch the toggle back off, so that it
        // does not show a loop that is not running.
        EXPECT_EQ (s.editor->loopToggle.getToggleState(), c.on);
        if (c.on)
        {
            EXPECT_DOUBLE_EQ (s.engine.practiceStart.load(), c.start);
            EXPECT_DOUBLE_EQ (s.engine.practiceEnd.load(), c.end);

            s.editor->loopToggle.setToggleState (false, juce::sendNotificationSync);
            s.tick();
            EXPECT_FALSE (s.engine.practiceOn.load());
            EXPECT_FALSE (s.editor->loopToggle.getToggleState());
        }
    }
}

// Runs the same buttons without a song and then with one in the same Session, and compares the
// whole document with a copy taken before the clicks.
TEST (EditorRules, ControlsThatOnlyListenOrLookLeaveTheDocumentAlone)
{
    Session s;
    s.open();
    for (bool withSong : { false, true })
    {
        if (withSong)
            s.loadSong (6.0);
        const auto before = s.engine.document();
        for (auto* b : { &s.editor->auditionButton, &s.editor->adoptBpmButton, &s.editor->settingsButton,
                         &s.editor->backButton, &s.editor->forwardButton })
        {
            // Calls the handler directly, which skips the enabled check of a real click, so
            // handlers of buttons that are disabled at the moment run as well.
            b->onClick();
            s.tick();
        }
        EXPECT_EQ (s.engine.document(), before);
    }
}

TEST (EditorRules, TempoLineAndKeyFollowTheDocument)
{
    struct Case { const char* what; double detected; bool stable; const char* note; const char* label; bool adopt; };
    // 123.456 is shown rounded to 123.5, and an unstable tempo adds a request to check it. With no
    // tempo, the note decides the caption: a note means that the analysis found nothing, an empty
    // one that there was no analysis.
    const Case cases[] = {
        { "unsure estimate", 123.456, false, "", "估算：123.5 BPM · 需复核", true },
        { "steady estimate", 123.456, true, "", "估算：123.5 BPM", true },
        { "analysed, nothing found", 0, false, "节奏不清晰", "BPM：未检测到", false },
        { "not analysed", 0, false, "", "BPM：未分析", false },
    };

    // One Session serves all the rows, because each row sets all three tempo fields and so leaves
    // nothing over from the one before.
    Session s;
    s.open();
    s.loadSong (6.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto doc = s.engine.document();
        doc.detectedBpm = c.detected;
        doc.tempoStable = c.stable;
        doc.tempoNote = utf8 (c.note);
        s.engine.replace (doc, false);
        s.tick();
        EXPECT_EQ (s.editor->bpmLabel.getText(), utf8 (c.label));
        EXPECT_EQ (s.editor->bpmLabel.getTooltip(), utf8 (c.note));
        EXPECT_EQ (s.editor->adoptBpmButton.isEnabled(), c.adopt);
    }

    // The key box shows the document's key and sets the engine's.
    auto doc = s.engine.document();
    doc.keyOverride = "Am";
    s.engine.replace (doc, false);
    s.tick();
    // Item 1 is no override, then each root has a major and a minor item in turn. With C as root
    // 0, A is root 9, so Am is 2 + 2 * 9 + 1 = 21.
    EXPECT_EQ (s.editor->keyBox.getSelectedId(), 21);
    EXPECT_TRUE (s.editor->keyLabel.getText().startsWith (utf8 ("原调 Am"))) << s.editor->keyLabel.getText();

    // Items 4 and 5 are the major and minor key on root 1: 2 + 2 * 1 = 4, and one more for minor.
    // A null quality marks item 1, which must clear the override.
    const std::pair<int, const char*> choices[] = { { 4, "" }, { 5, "m" }, { 1, nullptr } };
    for (auto [id, quality] : choices)
    {
        s.editor->keyBox.setSelectedId (id, juce::sendNotificationSync);
        const auto key = s.engine.document().keyOverride;
        if (quality == nullptr)
        {
            EXPECT_TRUE (key.isEmpty()) << key;
            continue;
        }
        const auto parsed = ChordSymbol::parse (key);
        // The root is compared as a number after parsing, so the test does not depend on whether
        // the key is spelled with a sharp or a flat.
        EXPECT_EQ (parsed.root, 1) << key;
        EXPECT_EQ (parsed.quality, quality) << key;
    }

    // Changing the transposition is stored with the song and seen on the next tick.
    const int seen = s.engine.revision;
    s.engine.setParameterValue ("transpose", 3.0f);
    s.tick();
    // The revision was read before the parameter changed, so a different value shows that the
    // transposition was recorded as a change to the song.
    EXPECT_NE (s.engine.revision.load(), seen);
    EXPECT_EQ (s.engine.document().displayTranspose, 3);
    EXPECT_EQ (s.editor->lastTranspose, 3);
}
