/*
 * Tests that the chord editor's practice controls and the engine agree in both directions. A test
 * opens a Session, loads a song, changes one side through a key, click, slider or engine call, and
 * then reads the other side. Slider and toggle changes are sent synchronously and reach the engine
 * at once, while captions, slider positions and enabled states that follow the engine are mostly
 * read after s.tick(). Changes that arrive through the message queue, such as a triggered click,
 * are awaited with pumpUntil instead. Speeds are compared in whole percent, though the engine
 * holds them as a factor where 1.0 is the song's own speed.
 */
#include "EditorFixture.h"

using namespace EditorTest;

namespace
{
    // The component that holds the keyboard focus when a speed key is pressed; editor stands for
    // the ChordEditor itself rather than one of its children.
    enum class Focus { editor, table, chordField, startField, gridOffsetField, lyricsEditor, titleEditor };

    // Turns a Focus value into the component to focus. The editor case breaks out of the switch to
    // the final return, so there is a result on every path without a default label.
    juce::Component& target (ChordEditor& e, Focus f)
    {
        switch (f)
        {
            case Focus::table: return e.table;
            case Focus::chordField: return e.chordField;
            case Focus::startField: return e.startField;
            case Focus::gridOffsetField: return e.gridOffsetField;
            case Focus::lyricsEditor: return e.lyricsEditor;
            case Focus::titleEditor: return e.titleEditor;
            case Focus::editor: break;
        }
        return e;
    }

    // The third value is the text character. A text field inserts that character, not the key
    // code, so the checks on typed text depend on it being set.
    const juce::KeyPress slower { '[', {}, '[' };
    const juce::KeyPress faster { ']', {}, ']' };
    const juce::KeyPress ownSpeed { '\\', {}, '\\' };

    // One key press: the speed before it and the speed expected after it, both in whole percent.
    struct SpeedKeyCase
    {
        const char* what;
        Focus focus;
        int from;
        juce::KeyPress key;
        int to;
    };

    // The marks lie 5 % apart, from 25 to 150. A step goes to the next mark rather than adding 5,
    // so 73 goes up to 75 or down to 70, and near the ends 27 stops at 25 and 148 at 150. Rows
    // that focus a field expect the speed to stay at 73.
    const SpeedKeyCase speedKeyCases[] = {
        { "] from between the marks goes to the next", Focus::editor, 73, faster, 75 },
        { "] from a mark goes 5 % on", Focus::editor, 75, faster, 80 },
        { "[ from between the marks goes to the one below", Focus::editor, 73, slower, 70 },
        { "[ from a mark goes 5 % back", Focus::editor, 75, slower, 70 },
        { "[ from the own speed", Focus::editor, 100, slower, 95 },
        { "] from the own speed", Focus::editor, 100, faster, 105 },
        { "[ at the slowest stays", Focus::editor, 25, slower, 25 },
        { "[ just above the slowest stops at it", Focus::editor, 27, slower, 25 },
        { "] at the fastest stays", Focus::editor, 150, faster, 150 },
        { "] just below the fastest stops at it", Focus::editor, 148, faster, 150 },
        { "\\ from the slowest", Focus::editor, 25, ownSpeed, 100 },
        { "\\ from the fastest", Focus::editor, 150, ownSpeed, 100 },
        { "\\ at the own speed", Focus::editor, 100, ownSpeed, 100 },
        { "[ with the chord list focused", Focus::table, 73, slower, 70 },
        { "[ in the chord field types", Focus::chordField, 73, slower, 73 },
        { "] in the start field", Focus::startField, 73, faster, 73 },
        { "\\ in the grid offset field", Focus::gridOffsetField, 73, ownSpeed, 73 },
        { "] in the lyrics types", Focus::lyricsEditor, 73, faster, 73 },
        { "\\ in the title types", Focus::titleEditor, 73, ownSpeed, 73 },
    };

    juce::String percent (int value) { return juce::String (value) + "%"; }

    // Asks the slider for its own text, so a wrong number format is noticed even when the value is
    // right.
    juce::String shownSpeed (juce::Slider& slider) { return slider.getTextFromValue (slider.getValue()); }

    // The engine's speed in whole percent.
    int enginePercent (const Session& s) { return juce::roundToInt (s.engine.speed() * 100.0); }
}

// Runs each row in a new Session, so neither the speed, the focus nor typed text carries over from
// the row before.
TEST (EditorPractice, SpeedKeysStepToTheNextMarkUnlessAFieldHasFocus)
{
    for (const auto& c : speedKeyCases)
    {
        SCOPED_TRACE (c.what);

        Session s;
        s.open();
        s.loadSong (20.0);
        // Components can take the keyboard focus only in a window that is showing and active, so
        // without one the rest of the row would prove nothing.
        ASSERT_TRUE (s.showInFocusedWindow());
        s.engine.setSpeed (c.from / 100.0);
        s.tick();
        // Confirms that the engine took the start speed unchanged; otherwise the expected step
        // would be measured from the wrong place.
        ASSERT_EQ (enginePercent (s), c.from);

        const bool lyricsPanel = c.focus == Focus::lyricsEditor || c.focus == Focus::titleEditor;
        // The lyrics and title editors have to be showing before they can take the focus, so the
        // panel is opened first.
        if (lyricsPanel)
            s.editor->showLyrics (true);
        target (*s.editor, c.focus).grabKeyboardFocus();
        // Focus may arrive only after window messages have run. The false argument asks about the
        // component itself and does not accept a focused child.
        ASSERT_TRUE (Session::pumpUntil ([&] { return target (*s.editor, c.focus).hasKeyboardFocus (false); }));
        // Lets work queued by the focus change finish before the key is pressed, so that it cannot
        // mix with the key's effect.
        Session::deliverPending();

        s.press (c.key);
        s.tick();

        EXPECT_EQ (enginePercent (s), c.to);
        EXPECT_EQ (s.editor->speedSlider.getValue(), c.to);
        EXPECT_EQ (shownSpeed (s.editor->speedSlider), percent (c.to));

        // The editor and the chord list are the two places where speed keys act; the other Focus
        // values are fields that keep their keys.
        const bool field = c.focus != Focus::editor && c.focus != Focus::table;
        if (field)
        {
            // A key that reaches the editor while a field has the focus is passed on.
            EXPECT_FALSE (s.editor->keyPressed (c.key));
            // Read again because the direct keyPressed call above could have changed the speed and
            // still returned false.
            EXPECT_EQ (enginePercent (s), c.from);
            // The start and grid offset fields are left out here: for them the test asks only that
            // the speed stays, not that the character appears in the text.
            if (c.focus == Focus::chordField || lyricsPanel)
            {
                auto& typed = c.focus == Focus::chordField ? s.editor->chordField
                                                            : c.focus == Focus::lyricsEditor ? s.editor->lyricsEditor
                                                                                             : s.editor->titleEditor;
                EXPECT_TRUE (typed.getText().endsWithChar (c.key.getTextCharacter())) << typed.getText();
            }
        }
    }
}

// The slider and the engine follow each other; the status line names a
// speed other than the song's own and keeps the engine's message after it.
TEST (EditorPractice, SliderPresetsAndStatusFollowTheEngineSpeed)
{
    Session s;
    s.open();
    s.loadSong (20.0);
    auto& e = *s.editor;
    // A known message is set first, because the status checks below compare the complete line,
    // including the part after the speed.
    s.engine.setMessage (utf8 ("已载入"));
    s.tick();
    EXPECT_EQ (e.speedSlider.getValue(), 100.0);
    EXPECT_EQ (e.speedSlider.getMinimum(), 25.0);
    EXPECT_EQ (e.speedSlider.getMaximum(), 150.0);
    EXPECT_EQ (e.statusText(), utf8 ("已载入"));

    // Slider to engine, in whole percent.
    e.speedSlider.setValue (88.4, juce::sendNotificationSync);
    s.tick();
    // 88.4 is rounded to 88 before it reaches the engine, which therefore holds 0.88 and not
    // 0.884.
    EXPECT_DOUBLE_EQ (s.engine.speed(), 0.88);
    EXPECT_EQ (shownSpeed (e.speedSlider), "88%");
    EXPECT_EQ (e.statusText(), utf8 ("播放速度 88%  |  已载入"));

    // Each preset, clicked through the button's own click path.
    const std::pair<juce::TextButton*, int> presets[] = { { &e.halfSpeedButton, 50 },
                                                          { &e.threeQuarterSpeedButton, 75 },
                                                          { &e.fullSpeedButton, 100 } };
    // The 100 % preset comes last, so the loop also covers the way back to the song's own speed,
    // where the status line drops the speed part.
    for (const auto& [button, value] : presets)
    {
        SCOPED_TRACE (value);
        EXPECT_EQ (button->getButtonText(), percent (value));
        // The window need not be on screen in this test, so the button has to be showing only if
        // the editor is.
        EXPECT_TRUE (button->isShowing() || ! e.isShowing());
        button->triggerClick();
        // triggerClick posts a message rather than clicking at once, so the speed is awaited. The
        // lambda copies value into want because a structured binding cannot be captured by
        // reference in C++17.
        EXPECT_TRUE (Session::pumpUntil ([&, want = value] { return enginePercent (s) == want; }));
        s.tick();
        EXPECT_EQ (e.speedSlider.getValue(), value);
        EXPECT_EQ (e.statusText(), value == 100 ? utf8 ("已载入") : utf8 ("播放速度 ") + percent (value) + utf8 ("  |  已载入"));
    }

    // Engine to slider: the speed changed underneath, as the trainer changes it,
    // and out of range as a damaged session might ask.
    for (const auto& [asked, shown] : { std::pair { 0.6, 60 }, std::pair { 0.655, 66 }, std::pair { 2.0, 150 },
                                        std::pair { 0.1, 25 }, std::pair { 1.0, 100 } })
    {
        SCOPED_TRACE (asked);
        // 0.655 is 65.5 % and shows as 66, while 2.0 and 0.1 lie outside the range and show as its
        // ends, 150 and 25.
        s.engine.setSpeed (asked);
        s.tick();
        EXPECT_EQ (e.speedSlider.getValue(), shown);
        EXPECT_EQ (shownSpeed (e.speedSlider), percent (shown));
        // The two sides are compared as booleans, so one line covers both cases: the speed is
        // named at 60 % and must be absent at 100 %.
        EXPECT_EQ (e.statusText().contains (utf8 ("播放速度 ") + percent (shown)), shown != 100) << e.statusText();
    }

    // With no message the speed stands alone.
    s.engine.setMessage ({});
    s.engine.setSpeed (0.5);
    s.tick();
    EXPECT_EQ (e.statusText(), utf8 ("播放速度 50%"));
}

// Follows the trainer from unavailable, through a loop being set, to running and off again. The
// steps build on each other, so their order matters.
TEST (EditorPractice, TrainerNeedsTheLoopAndStartsAtItsStartSpeed)
{
    Session s;
    s.open();
    s.loadSong (20.0);
    auto& e = *s.editor;
    EXPECT_EQ (e.trainerToggle.getButtonText(), utf8 ("渐进提速"));
    EXPECT_EQ (e.trainerFromLabel.getText(), utf8 ("起始"));
    EXPECT_EQ (e.trainerStepLabel.getText(), utf8 ("步长"));
    EXPECT_EQ (e.trainerToLabel.getText(), utf8 ("目标"));

    // The plan shows the parameters' defaults, and each box sets its parameter.
    struct PlanCase { juce::Slider* box; const char* id; double initial, set; };
    // The set values are used again further down: the trainer must start at 70, not at the default
    // 60, and the passes rise by 10 up to 120.
    const PlanCase plan[] = { { &e.trainerFromSlider, "trainerFrom", 60, 70 },
                              { &e.trainerStepSlider, "trainerStep", 5, 10 },
                              { &e.trainerToSlider, "trainerTo", 100, 120 } };
    for (const auto& c : plan)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.box->getValue(), c.initial);
        EXPECT_EQ (shownSpeed (*c.box), percent ((int) c.initial));
        c.box->setValue (c.set, juce::sendNotificationSync);
        EXPECT_EQ (s.engine.parameterValue (c.id), (float) c.set);
    }

    // No loop, no trainer.
    s.tick();
    EXPECT_FALSE (e.trainerToggle.isEnabled());
    EXPECT_EQ (enginePercent (s), 100);

    // The range and the loop are set in the engine, so the tick must first carry them to the loop
    // toggle; the trainer's availability follows from that.
    s.engine.setPractice (4.0, 8.0, true);
    s.tick();
    ASSERT_TRUE (e.loopToggle.getToggleState());
    EXPECT_TRUE (e.trainerToggle.isEnabled());

    e.trainerToggle.setToggleState (true, juce::sendNotificationSync);
    s.tick();
    EXPECT_TRUE (s.engine.trainerOn());
    EXPECT_EQ (enginePercent (s), 70);
    EXPECT_EQ (e.speedSlider.getValue(), 70.0);
    EXPECT_TRUE (e.statusText().startsWith (utf8 ("播放速度 70%"))) << e.statusText();

    // Pass by pass the trainer raises the speed; the window follows each step.
    for (int passSpeed : { 80, 90, 100, 110, 120 })
    {
        // The test sets each pass's speed itself instead of playing the loop. The values follow
        // the plan above: from 70 in steps of 10 to 120.
        s.engine.setSpeed (passSpeed / 100.0);
        s.tick();
        EXPECT_EQ (e.speedSlider.getValue(), passSpeed);
        EXPECT_EQ (e.statusText().contains (utf8 ("播放速度 ") + percent (passSpeed)), passSpeed != 100) << e.statusText();
        EXPECT_TRUE (e.trainerToggle.getToggleState());
    }

    e.trainerToggle.setToggleState (false, juce::sendNotificationSync);
    s.tick();
    EXPECT_FALSE (s.engine.trainerOn());
    EXPECT_EQ (enginePercent (s), 120) << "turning the trainer off keeps the speed reached";

    e.loopToggle.setToggleState (false, juce::sendNotificationSync);
    s.tick();
    EXPECT_FALSE (e.trainerToggle.isEnabled());
}

// Each song of the music list has its own speed; the controls follow a switch.
TEST (EditorPractice, EachSongKeepsItsOwnSpeedAcrossASwitch)
{
    Session s;
    s.open();
    s.loadSong (6.0);
    s.loadSong (8.0);
    ASSERT_EQ (s.engine.library().size(), 2u);
    const auto first = s.engine.library()[0].id, second = s.engine.library()[1].id;
    // The song loaded last is the active one, so the 50 % chosen next belongs to the second song.
    ASSERT_EQ (s.engine.activeTrackId(), second);
    auto& e = *s.editor;

    e.halfSpeedButton.triggerClick();
    ASSERT_TRUE (Session::pumpUntil ([&] { return enginePercent (s) == 50; }));

    ASSERT_TRUE (s.engine.selectTrack (first, false));
    s.tick();
    // The first song's speed was never touched, so it must come back at 100 % and not take over
    // the 50 % of the other song.
    EXPECT_EQ (e.speedSlider.getValue(), 100.0);
    EXPECT_FALSE (e.statusText().contains (utf8 ("播放速度"))) << e.statusText();

    // Sent synchronously, so the engine stores 75 % for the first song before the next line
    // switches away from it.
    e.speedSlider.setValue (75.0, juce::sendNotificationSync);
    ASSERT_TRUE (s.engine.selectTrack (second, false));
    s.tick();
    EXPECT_EQ (e.speedSlider.getValue(), 50.0);
    EXPECT_TRUE (e.statusText().startsWith (utf8 ("播放速度 50%"))) << e.statusText();

    ASSERT_TRUE (s.engine.selectTrack (first, false));
    s.tick();
    EXPECT_EQ (e.speedSlider.getValue(), 75.0);
    EXPECT_EQ (shownSpeed (e.speedSlider), "75%");
}

// Checks both directions between the toggles and their parameters, then the level slider's
// dependence on the metronome, then the count-in text.
TEST (EditorPractice, MetronomeAndCountInReachTheParameters)
{
    Session s;
    s.open();
    s.loadSong (20.0);
    auto& e = *s.editor;
    EXPECT_EQ (e.metronomeToggle.getButtonText(), utf8 ("节拍器"));
    EXPECT_EQ (e.metronomeLevelLabel.getText(), utf8 ("音量"));
    EXPECT_EQ (e.countInToggle.getButtonText(), utf8 ("预备拍"));

    struct ToggleCase { juce::ToggleButton* toggle; const char* id; };
    for (const auto& c : { ToggleCase { &e.metronomeToggle, "metronome" }, ToggleCase { &e.countInToggle, "countIn" } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_FALSE (c.toggle->getToggleState());
        c.toggle->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (s.engine.parameterValue (c.id), 1.0f);
        c.toggle->setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (s.engine.parameterValue (c.id), 0.0f);
        // A restored session sets the parameter; the toggle shows it.
        s.engine.setParameterValue (c.id, 1.0f);
        // No tick is used here: the parameter change reaches the toggle through the message loop.
        // Both parameters are left at 1, so the metronome is still on for the level checks below.
        EXPECT_TRUE (Session::pumpUntil ([&] { return c.toggle->getToggleState(); }));
    }

    // The level belongs to the metronome: usable only while it clicks.
    EXPECT_FLOAT_EQ ((float) e.metronomeLevelSlider.getValue(), 0.5f);
    e.metronomeLevelSlider.setValue (0.8, juce::sendNotificationSync);
    // The parameter is a float, so 0.8 is compared with a small tolerance instead of exactly.
    EXPECT_NEAR (s.engine.parameterValue ("metronomeLevel"), 0.8f, 1e-6f);
    s.tick();
    EXPECT_TRUE (e.metronomeLevelSlider.isEnabled());
    e.metronomeToggle.setToggleState (false, juce::sendNotificationSync);
    s.tick();
    EXPECT_FALSE (e.metronomeLevelSlider.isEnabled());

    // The count-in bar is named on the status line while it sounds, before the speed.
    s.engine.setMessage (utf8 ("播放中"));
    s.engine.setSpeed (0.75);
    // Set by hand in place of a playing count-in, because the test only looks at the text that
    // follows from the flag.
    s.engine.countingIn = true;
    s.tick();
    EXPECT_EQ (e.statusText(), utf8 ("预备拍…  播放速度 75%  |  播放中"));
    s.engine.countingIn = false;
    s.tick();
    EXPECT_EQ (e.statusText(), utf8 ("播放速度 75%  |  播放中"));
}
