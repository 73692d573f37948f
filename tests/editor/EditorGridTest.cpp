/*
 * Drives beat-grid corrections as a user would, through the waveform's menu, the chord menu and
 * the tempo key, and compares the engine's document before and after. The helpers install a known
 * steady grid and pick a menu entry by keyboard, pumping the message loop until the menu is open
 * and again until its choice has arrived. The editor shows its own copy of the document, so the
 * tests call tick() before they read what it displays. A correction is expected to cost one undo
 * step, and undo() must bring back an equal document.
 */
#include "EditorFixture.h"
#include "GridFixture.h"

using namespace EditorTest;

namespace
{
// The song's steady grid, installed without an undo step.
void setGrid (Session& s, double bpm, double first, int meter)
{
    auto doc = s.engine.document();
    doc.tempo = steadyGrid (bpm, first, meter, doc.duration);
    // The undo history has to stay empty here, because the callers later expect a depth of exactly
    // 1 after their correction.
    s.engine.replace (doc, false);
    s.tick();
}

// Serves for both press and release: the position and the mouse-down position are the same point,
// with one click and no drag, so the pair reads as a plain right-click.
juce::MouseEvent rightPress (juce::Component& target, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, at,
                             now, 1, false);
}

// A right-click on the waveform at song time `time`, then the menu's
// `item`-th entry chosen with the arrow keys and Return, as a user would.
bool chooseFromGridMenu (Session& s, double time, int item)
{
    auto& timeline = s.editor->timeline;
    // Counted before the click: the open menu is recognised as one desktop component more than
    // this.
    const auto windows = juce::Desktop::getInstance().getNumComponents();
    const juce::Point<float> at ((float) timeline.xOf (time), 20.0f);
    timeline.mouseDown (rightPress (timeline, at));
    timeline.mouseUp (rightPress (timeline, at));
    if (! Session::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == windows + 1; }))
        return false;

    // The menu was added last, so the old count is its index.
    auto* menu = juce::Desktop::getInstance().getComponent (windows);
    // The first Down highlights the first entry, so `item` counts from 1. The highlight skips
    // separators, which is why they are left out of the count.
    for (int i = 0; i < item; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The menu goes away and hands its choice over through the message loop.
    const auto revision = s.engine.revision.load();
    // Both conditions are needed: the menu can be gone before its choice has changed the document.
    // An entry that left the revision alone would make this return false.
    return Session::pumpUntil ([&]
    {
        return juce::Desktop::getInstance().getNumComponents() == windows && s.engine.revision.load() != revision;
    });
}
} // namespace

TEST (EditorGrid, EachCorrectionFromTheTimelineMenuIsOneUndoStep)
{
    Session s;
    s.open();
    ASSERT_TRUE (s.showOnDesktop());
    s.loadSong (20.0);
    s.setChords ({ { 0.0, 1.3, "C" }, { 1.3, 20.0, "G" } });
    // The beats fall at 0.25, 0.75, 1.25 and 1.75 s, and the expected values in the cases below
    // follow from these.
    setGrid (s, 120.0, 0.25, 4);                        // beats every 0.5 s from 0.25 s, in fours
    s.editor->zoomTo (4.0);                             // 5 s in view
    const auto before = s.engine.document();
    // The flag must start out false, or the check for it after each correction would prove
    // nothing.
    ASSERT_FALSE (before.gridEdited);

    struct Case
    {
        const char* what;
        int item;       // place in the menu, separators not counted
        double at;      // where the right-click falls
        std::function<void (const ChordDocument&)> check;
        // A fragment of the status line, not the whole text.
        const char* says;
    };
    const Case cases[] = {
        { "此拍设为小节第一拍", 1, 1.31, [] (const ChordDocument& d)
          {
              // A click at 1.31 s is nearest to 1.25 s, which is index 2. Numbering also runs
              // backwards from there, so index 1 becomes beat 4 and index 0 beat 3.
              EXPECT_EQ (d.tempo[2].barBeat, 1) << "the beat at 1.25 s is the clicked one";
              EXPECT_EQ (d.tempo[0].barBeat, 3);
              EXPECT_EQ (BeatGrid::beatsPerBar (d.tempo), 4);
          }, "设为小节第一拍" },
        { "速度加倍", 2, 3.0, [] (const ChordDocument& d) { EXPECT_NEAR (BeatGrid::tempo (d.tempo), 240.0, 1e-6); }, "加倍：240.0 BPM" },
        { "速度减半", 3, 3.0, [] (const ChordDocument& d) { EXPECT_NEAR (BeatGrid::tempo (d.tempo), 60.0, 1e-6); }, "减半：60.0 BPM" },
        { "每小节 3 拍", 4, 3.0, [] (const ChordDocument& d) { EXPECT_EQ (BeatGrid::beatsPerBar (d.tempo), 3); }, "每小节 3 拍" },
        { "网格前移 10 毫秒", 6, 3.0, [] (const ChordDocument& d) { EXPECT_NEAR (d.tempo[0].time, 0.24, 1e-9); }, "前移 10 毫秒" },
        { "网格后移 10 毫秒", 7, 3.0, [] (const ChordDocument& d) { EXPECT_NEAR (d.tempo[0].time, 0.26, 1e-9); }, "后移 10 毫秒" },
        { "和弦对齐到拍", 8, 3.0, [&before] (const ChordDocument& d)
          {
              // The boundary at 1.3 s is 0.05 s from the beat at 1.25 s and 0.45 s from the next.
              // The end of one chord and the start of the following one must move together,
              // leaving no gap, while the grid itself stays as it was.
              EXPECT_EQ (d.chords[0].end, 1.25);
              EXPECT_EQ (d.chords[1].start, 1.25);
              EXPECT_EQ (d.tempo, before.tempo);
          }, "和弦边界已对齐" },
    };
    // The cases share one session, so each relies on the undo at the end of the previous one to
    // start from `before` again.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (chooseFromGridMenu (s, c.at, c.item));
        const auto after = s.engine.document();
        c.check (after);
        // Item 8 moves chord boundaries and not beats, so it alone must leave the flag unset.
        EXPECT_EQ (after.gridEdited, c.item != 8) << "a grid the user corrected is kept by a new analysis";
        EXPECT_EQ (ChordProcessorTestAccess::undoDepth (s.engine), 1u);
        s.tick();
        EXPECT_EQ (s.editor->documentCopy, after) << "the timeline shows the correction at once";
        EXPECT_TRUE (s.editor->statusText().contains (utf8 (c.says))) << s.editor->statusText();

        s.engine.undo();
        s.tick();
        EXPECT_EQ (s.engine.document(), before) << "one undo takes the correction back";
        // An empty history also shows that the setup left no step of its own, and it lets the next
        // case expect a depth of 1 again.
        EXPECT_FALSE (s.engine.canUndo());
    }
}

TEST (EditorGrid, TheChordMenuAlignsTheChordsToTheBeats)
{
    Session s;
    s.open();
    ASSERT_TRUE (s.showOnDesktop());
    s.loadSong (10.0);
    s.setChords ({ { 0.0, 2.1, "C" }, { 2.1, 4.9, "F" }, { 4.9, 10.0, "G" } });
    // Beats fall on whole seconds from 1.0 s, so the boundary at 2.1 s has to move back to 2.0 and
    // the one at 4.9 s forward to 5.0.
    setGrid (s, 60.0, 1.0, 4);
    const auto before = s.engine.document();

    const auto windows = juce::Desktop::getInstance().getNumComponents();
    s.editor->chordMenu (1);
    ASSERT_TRUE (Session::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == windows + 1; }));
    auto* menu = juce::Desktop::getInstance().getComponent (windows);
    // Three presses highlight the third entry that can be chosen.
    for (int i = 0; i < 3; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (Session::pumpUntil ([&] { return s.engine.document() != before; }));

    const auto after = s.engine.document();
    EXPECT_EQ (after.chords[0].end, 2.0);
    EXPECT_EQ (after.chords[1].end, 5.0);
    // Two boundaries moved, yet they count as a single step.
    EXPECT_EQ (ChordProcessorTestAccess::undoDepth (s.engine), 1u);
    s.engine.undo();
    EXPECT_EQ (s.engine.document(), before);
}

TEST (EditorGrid, TappingTheTempoKeyMakesTheGridInOneUndoStep)
{
    Session s;
    s.open();
    s.loadSong (30.0);
    ASSERT_TRUE (s.showInFocusedWindow());
    double clock = 50000.0;
    // The editor reads the taps' times in milliseconds from this variable, so pauses are made by
    // adding to it instead of by sleeping.
    s.editor->tapClock = [&clock] { return clock; };
    s.engine.seek (6.0);
    const auto before = s.engine.document();
    ASSERT_FALSE (BeatGrid::present (before));
    // The third argument is the typed character. A text field inserts that, so without it the
    // check in the chord field below could not pass.
    const juce::KeyPress tapKey ('t', {}, 't');

    // In a text field the key types.
    s.editor->chordField.grabKeyboardFocus();
    ASSERT_TRUE (Session::pumpUntil ([&] { return s.editor->chordField.hasKeyboardFocus (false); }));
    Session::deliverPending();
    s.press (tapKey);
    EXPECT_TRUE (s.editor->taps.empty());
    EXPECT_EQ (s.editor->chordField.getText().getLastCharacter(), 't');

    s.editor->grabKeyboardFocus();
    ASSERT_TRUE (Session::pumpUntil ([&] { return s.editor->hasKeyboardFocus (false); }));
    Session::deliverPending();

    // Five taps 600 ms apart by a hand a few milliseconds off, over the paused
    // song: the grid changes only once they stop.
    const double jitter[] = { 0.0, 0.011, -0.009, 0.006, -0.004 };
    for (int k = 0; k < 5; ++k)
    {
        // The jitter makes the gaps 611, 580, 615 and 590 ms. Their mean is 599 ms, or about 100.2
        // BPM, well inside the tolerance of 1 BPM used below.
        clock = 50000.0 + 1000.0 * (0.6 * k + jitter[k]);
        EXPECT_TRUE (s.press (tapKey));
        s.tick();
        EXPECT_EQ (s.engine.document(), before);
    }
    EXPECT_TRUE (s.editor->statusText().contains (utf8 ("敲击速度：第 5 下"))) << s.editor->statusText();
    clock += 1000.0;
    s.tick();
    EXPECT_EQ (s.engine.document(), before) << "a second's pause is not the end yet";

    // Now 2.5 s have passed since the last tap, and the next tick ends the series.
    clock += 1500.0;
    s.tick();
    const auto after = s.engine.document();
    ASSERT_TRUE (BeatGrid::present (after));
    EXPECT_TRUE (after.gridEdited);
    EXPECT_NEAR (BeatGrid::tempo (after.tempo), 100.0, 1.0);
    // The song is paused at 6.0 s, so that is where the first tap belongs in the song.
    const auto& first = after.tempo[BeatGrid::nearest (after.tempo, 6.0)];
    EXPECT_NEAR (first.time, 6.0, 0.02) << "the taps' phase";
    EXPECT_EQ (first.barBeat, 1) << "the first tap counts as the bar's first beat";
    // A beat lasts 0.6 s at 100 BPM. The first beat before 0.6 s and the last after 29.4 s mean
    // that the grid fills the whole 30 s song, not just the stretch that was tapped.
    EXPECT_LT (after.tempo.getFirst().time, 0.6);
    EXPECT_GT (after.tempo.getLast().time, 29.4);
    EXPECT_EQ (ChordProcessorTestAccess::undoDepth (s.engine), 1u) << "the whole tapping is one step";
    EXPECT_TRUE (s.editor->statusText().contains (utf8 ("已按敲击设定节拍网格：100."))) << s.editor->statusText();
    EXPECT_FALSE (s.editor->timeline.beatMarks().empty()) << "the timeline shows the new grid";

    s.engine.undo();
    s.tick();
    EXPECT_EQ (s.engine.document(), before);

    // Three taps are not enough: nothing changes and the user is told why.
    for (int k = 0; k < 3; ++k)
    {
        clock += 600.0;
        s.press (tapKey);
    }
    clock += 3000.0;
    s.tick();
    EXPECT_EQ (s.engine.document(), before);
    EXPECT_TRUE (s.editor->statusText().contains (utf8 ("至少 4 下"))) << s.editor->statusText();

    // Slowed to half speed, the hand taps along half as fast: the grid has
    // the song's own tempo.
    s.engine.setSpeed (0.5);
    for (int k = 0; k < 5; ++k)
    {
        // Taps 1200 ms apart are 50 BPM on the clock, but at half speed only 600 ms of song pass
        // between them, which gives 100 BPM.
        clock += 1200.0;
        s.press (tapKey);
    }
    clock += 3000.0;
    s.tick();
    ASSERT_TRUE (BeatGrid::present (s.engine.document()));
    EXPECT_NEAR (BeatGrid::tempo (s.engine.document().tempo), 100.0, 1.0);
}
