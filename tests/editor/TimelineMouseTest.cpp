/*
 * Drives the timeline with made-up mouse and wheel events and checks what reaches the engine
 * (position, document, practice range) and the editor (zoom, scroll, selection, follow toggle).
 * Each test builds its own 300 s session, and most set zoom and scroll before turning times into
 * points, since a point is only valid for the view it was computed in. Within a test the gestures
 * share that session, so several checks depend on what an earlier gesture left behind. Where the
 * engine's document is changed behind the editor by an undo, the editor is refreshed before the
 * next gesture.
 */
#include "TimelineFixture.h"

using namespace TimelineTest;

TEST (TimelineMouse, ClickSeeksAndSelectsTheSpanUnderThePointer)
{
    Session s (300.0);
    s.setChords ({ { 0.0, 100.0 }, { 100.0, 200.0 }, { 200.0, 300.0 } });
    auto& timeline = s.timeline();

    struct Case { double zoom, scroll, time; bool chordBand, analysing; double position; int row; };
    // The order matters: the last press is ignored, so it expects the position 3.0 and row 0 left
    // by the case before it, not 250.0 and row 2.
    const Case cases[] = {
        { 1.0, 0.0, 150.0, false, false, 150.0, 1 },
        { 4.0, 1.0, 260.0, true, false, 260.0, 2 },   // a press in the band away from any border
        { 32.0, 0.5, 147.0, false, false, 147.0, 1 },
        { 32.0, 0.0, 3.0, true, false, 3.0, 0 },
        { 1.0, 0.0, 250.0, false, true, 3.0, 0 },      // during an analysis the press is ignored
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        s.view (c.zoom, c.scroll);
        s.engine.analysing = c.analysing;
        click (timeline, c.chordBand ? s.inChords (c.time) : s.inWave (c.time));
        // Cleared right after the click, so the flag covers the gesture alone and is down before
        // the session is torn down.
        s.engine.analysing = false;
        // One pixel is the click's precision.
        EXPECT_NEAR (s.engine.position.load(), c.position, s.editor->viewLength() / timeline.getWidth());
        EXPECT_EQ (s.editor->selectedRow, c.row);
        EXPECT_FALSE (s.editor->timelineBusy);
    }
}

TEST (TimelineMouse, BorderDragKeepsThirtyMillisecondsAndIsOneUndoStep)
{
    Session s (300.0);
    s.setChords ({ { 0.0, 2.0 }, { 2.0, 4.0 }, { 4.0, 300.0 } });
    s.view (32.0, 0.0);                                 // 100 pixels a second
    auto& timeline = s.timeline();
    const auto before = s.engine.document();
    // Setting up the chords must leave no undo step, otherwise the depth of 1 checked below would
    // not count the drag alone.
    ASSERT_FALSE (s.engine.canUndo());

    // Grab within 6 pixels of the border at 2 s, move it twice, then try to
    // squeeze the first span below 30 ms: that last move is refused.
    timeline.mouseDown (mouse (timeline, s.inChords (2.04), left, s.inChords (2.04)));
    // The index is that of the span to the right of the border. At 100 pixels a second, 2.04 s
    // lies 4 pixels from the border at 2 s, inside the 6 pixel reach.
    EXPECT_EQ (timeline.dragBoundary, 1);
    EXPECT_FALSE (timeline.scrubbing);
    // The border goes to the pointer's time without keeping the 0.04 s grab offset: 1.0 gives 1.0,
    // not 0.96. The last move would leave a span of 20 ms, so 1.0 stands.
    for (double t : { 1.5, 1.0, 0.02 })
        timeline.mouseDrag (mouse (timeline, s.inChords (t), left, s.inChords (2.04)));
    // The release happens at the refused point, so it also shows that letting go does not apply
    // that position.
    timeline.mouseUp (mouse (timeline, s.inChords (0.02), {}, s.inChords (2.04)));

    const auto after = s.engine.document();
    ASSERT_EQ (after.chords.size(), 3);
    EXPECT_NEAR (after.chords[0].end, 1.0, 0.001) << "the border stays where it was last accepted";
    // Compared exactly, because both spans share one border: any difference would be a gap or an
    // overlap.
    EXPECT_EQ (after.chords[0].end, after.chords[1].start);
    EXPECT_TRUE (after.chords[0].edited && after.chords[1].edited);
    EXPECT_EQ (after.chords[2], before.chords[2]);
    EXPECT_EQ (s.editor->documentCopy, after) << "the editor shows the moved border at once";
    EXPECT_EQ (s.engine.position.load(), 0.0) << "grabbing a border does not seek";

    // Two of the three moves were accepted, yet they must add up to a single step.
    EXPECT_EQ (ChordProcessorTestAccess::undoDepth (s.engine), 1u);
    s.engine.undo();
    EXPECT_EQ (s.engine.document(), before) << "one undo takes back the whole drag";
    // The undo went straight to the engine, so the editor has to fetch the restored spans before
    // the border at 2 s can be grabbed again.
    s.editor->refresh();

    // The other side: span B [2, 4] cannot shrink below 30 ms either.
    drag (timeline, s.inChords (2.0), { s.inChords (3.5), s.inChords (3.99) });
    // The move to 3.99 would leave 10 ms before the end at 4.0, so the border keeps the 3.5
    // accepted before it.
    EXPECT_NEAR (s.engine.document().chords[1].start, 3.5, 0.001);

    // A press in the band more than 6 pixels from any border is a seek, not a grab.
    click (timeline, s.inChords (2.2));
    EXPECT_EQ (timeline.dragBoundary, -1);
    EXPECT_NEAR (s.engine.position.load(), 2.2, 0.01);
}

TEST (TimelineMouse, DragsThatStartNoBorderGestureLeaveTheBordersAlone)
{
    Session s (300.0);
    s.setChords ({ { 0.0, 2.0 }, { 2.0, 4.0 }, { 4.0, 300.0 } });
    s.view (32.0, 0.0);
    auto& timeline = s.timeline();
    // A finished border drag comes first, so that a border index surviving it would show up in the
    // drags below. The undo then restores the borders and empties the undo history that is checked
    // there.
    drag (timeline, s.inChords (2.0), { s.inChords (1.5) });
    s.engine.undo();
    s.editor->refresh();
    const auto before = s.engine.document();

    // After a border drag has ended: a press ignored during an analysis, and
    // a right-button press, each followed by a drag in the chord band.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    for (bool analysing : { true, false })
    {
        s.engine.analysing = analysing;
        // The press is exactly on the border at 2 s, where a plain left press would grab it.
        drag (timeline, s.inChords (2.0), { s.inChords (1.0) }, analysing ? left : right);
        s.engine.analysing = false;
        EXPECT_EQ (s.engine.document(), before) << analysing;
        EXPECT_FALSE (s.engine.canUndo()) << analysing;
    }
    // The right-button press opened the chord's menu.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST (TimelineMouse, BorderDragOnAChangedDocumentDoesNothing)
{
    Session s (300.0);
    s.setChords ({ { 0.0, 2.0 }, { 2.0, 4.0 } });
    s.view (32.0, 0.0);
    auto& timeline = s.timeline();
    timeline.mouseDown (mouse (timeline, s.inChords (2.0), left, s.inChords (2.0)));
    // Index 1 is valid only while there are two spans; without this grab the rest of the test
    // would prove nothing.
    ASSERT_EQ (timeline.dragBoundary, 1);

    // Meanwhile the song got a single span: the border index is gone.
    s.setChords ({ { 0.0, 4.0 } });
    // Taken after the replacement, so the comparison concerns only what the stale drag does.
    const auto before = s.engine.document();
    timeline.mouseDrag (mouse (timeline, s.inChords (1.0), left, s.inChords (2.0)));
    timeline.mouseUp (mouse (timeline, s.inChords (1.0), {}, s.inChords (2.0)));
    EXPECT_EQ (s.engine.document(), before);
    EXPECT_FALSE (s.engine.canUndo());
}

TEST (TimelineMouse, ShiftDragMarksAPracticeRangeWithTheLoopOff)
{
    Session s (300.0);
    s.view (8.0, 0.0);                                  // 0 .. 37.5 s
    auto& timeline = s.timeline();
    const float width = (float) timeline.getWidth();

    struct Case { juce::Point<float> from, to; double start, end; };
    // An end of -1 is a marker: that case reads the expected end from the view after it has
    // panned.
    const Case cases[] = {
        { s.inWave (10.0), s.inWave (4.0), 4.0, 10.0 },                 // leftwards: the engine orders the ends
        { s.inWave (5.0), s.inWave (20.0), 5.0, 20.0 },
        { s.inWave (30.0), { width + 50.0f, 20.0f }, 30.0, -1.0 },      // past the right edge: pans and reaches on
    };
    for (const auto& c : cases)
    {
        // Repeated for each case because the last one pans, and the points above were computed for
        // a scroll of 0.
        s.view (8.0, 0.0);
        drag (timeline, c.from, { c.to }, shiftLeft);
        // The view shows 37.5 s at about 25 pixels a second, so 0.05 s is little more than one
        // pixel.
        EXPECT_NEAR (s.engine.practiceStart.load(), c.start, 0.05);
        if (c.end >= 0)
            EXPECT_NEAR (s.engine.practiceEnd.load(), c.end, 0.05);
        else
        {
            EXPECT_NEAR (s.editor->scrollSlider.getValue(), 0.02, 1e-9) << "dragging past the edge pans";
            // The range ends at the right edge of the panned view, not at the pointer 50 pixels
            // beyond it.
            EXPECT_NEAR (s.engine.practiceEnd.load(), s.editor->viewStart() + s.editor->viewLength(), 0.05);
        }
        EXPECT_FALSE (s.engine.practiceOn.load());
        EXPECT_EQ (s.engine.position.load(), 0.0) << "marking a range does not move the playhead";
    }

    // The loop toggle then plays the marked range.
    s.view (8.0, 0.0);
    // Marked anew, since the loop above left a range starting at 30 s.
    drag (timeline, s.inWave (10.0), { s.inWave (4.0) }, shiftLeft);
    click (s.editor->loopToggle, { 5.0f, 5.0f });
    EXPECT_TRUE (s.engine.practiceOn.load());
    EXPECT_NEAR (s.engine.practiceStart.load(), 4.0, 0.05);
    EXPECT_NEAR (s.engine.practiceEnd.load(), 10.0, 0.05);
}

TEST (TimelineMouse, DraggingThePanSliderStopsFollowScrolling)
{
    Session s (300.0);
    s.view (4.0, 0.0);                                  // 75 s view
    auto& editor = *s.editor;
    ASSERT_TRUE (editor.followToggle.getToggleState());

    editor.engine.preview (true);
    ASSERT_TRUE (editor.engine.previewing.load());

    // Following: the playhead is kept at 35 % of the width.
    editor.engine.seek (200.0);
    editor.animate();
    // The view is 300 / 4 = 75 s long, so its start is 200 - 26.25 = 173.75 s.
    EXPECT_NEAR (editor.viewStart(), 200.0 - 0.35 * 75.0, 0.01);
    EXPECT_NEAR (s.timeline().xOf (200.0), 0.35 * s.timeline().getWidth(), 0.5);

    // The user grabs the pan slider and moves it to the start.
    auto& slider = editor.scrollSlider;
    const juce::Point<float> thumb ((float) slider.getPositionOfValue (slider.getValue()), slider.getHeight() * 0.5f);
    drag (slider, thumb, { { 0.0f, thumb.y } });
    EXPECT_FALSE (editor.followToggle.getToggleState());
    const double chosen = slider.getValue();
    EXPECT_LT (chosen, 0.2);

    editor.engine.seek (250.0);
    editor.animate();
    EXPECT_EQ (slider.getValue(), chosen) << "the view stays where the user put it";
    // Both calls to animate() must have counted as frames; otherwise the slider could have stayed
    // put merely because nothing ran.
    EXPECT_GE (editor.animationFrames, 2);
    editor.engine.preview (false);
}

TEST (TimelineMouse, WheelZoomsAroundThePointerAndShiftWheelPans)
{
    Session s (300.0);
    s.view (2.0, 0.5);
    auto& editor = *s.editor;
    auto& timeline = s.timeline();
    const juce::Point<float> at (timeline.getWidth() * 0.25f, 20.0f);
    // Read before the wheel event, as the zoom changes which time each x stands for.
    const double under = timeline.timeAt (at.x);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    timeline.mouseWheelMove (mouse (timeline, at, {}, at), wheel);
    // A delta of 0.5 multiplies the zoom by e, from 2 to about 5.44.
    EXPECT_NEAR (editor.zoomSlider.getValue(), 2.0 * std::exp (1.0), 0.051);
    EXPECT_NEAR (timeline.timeAt (at.x), under, 0.01) << "the time under the pointer stays in place";
    EXPECT_FALSE (editor.followToggle.getToggleState());

    // Panning: with Shift, or a sideways gesture without it. The slider's value is set at once.
    struct Case { float dx, dy; bool shift; double change; };
    // The expected change is -0.15 times the sum of both deltas: 0.2 gives -0.03, and -0.4 + 0.1 =
    // -0.3 gives 0.045.
    for (const auto& c : { Case { 0.0f, 0.2f, true, -0.03 }, Case { -0.4f, 0.1f, false, 0.045 } })
    {
        // The previous gesture switched following off; it is switched on again so that each pan
        // has to turn it off itself.
        editor.followPlayback (true);
        const double scroll = editor.scrollSlider.getValue();
        juce::MouseWheelDetails pan {};
        pan.deltaX = c.dx;
        pan.deltaY = c.dy;
        const double zoom = editor.zoomSlider.getValue();
        timeline.mouseWheelMove (mouse (timeline, at, juce::ModifierKeys (c.shift ? juce::ModifierKeys::shiftModifier : 0), at), pan);
        EXPECT_NEAR (editor.scrollSlider.getValue() - scroll, c.change, 1e-6);
        EXPECT_EQ (editor.zoomSlider.getValue(), zoom);
        EXPECT_FALSE (editor.followToggle.getToggleState());
    }
}

TEST (TimelineMouse, MiddleDragZoomsByTheVerticalDistance)
{
    Session s (300.0);
    s.view (4.0, 0.0);
    auto& timeline = s.timeline();
    const juce::Point<float> from (timeline.getWidth() * 0.5f, 30.0f);
    const juce::ModifierKeys middle (juce::ModifierKeys::middleButtonModifier);

    drag (timeline, from, { from.translated (0.0f, -160.0f) }, middle);
    EXPECT_NEAR (s.editor->zoomSlider.getValue(), 4.0 * std::exp (1.0), 0.051) << "160 pixels up zoom in by e";
    // The zoom factor is e to the power of pixels / 160, so about 111 pixels down halve it. This
    // drag starts from the 10.87 left by the first one, giving about 5.44.
    drag (timeline, from, { from.translated (0.0f, 160.0f * std::log (2.0f)) }, middle);
    EXPECT_NEAR (s.editor->zoomSlider.getValue(), 4.0 * std::exp (1.0) / 2.0, 0.051);
    EXPECT_EQ (s.engine.position.load(), 0.0);
    EXPECT_FALSE (s.editor->timelineBusy);
}

TEST (TimelineMouse, DoubleClickOutsideTheChordsPlaysFromThere)
{
    Session s (300.0);
    s.setChords ({ { 0.0, 100.0 }, { 100.0, 300.0 } });
    auto& timeline = s.timeline();
    const auto at = s.inWave (120.0);
    timeline.mouseDown (mouse (timeline, at, left, at));
    // The double-click arrives between press and release, with a click count of 2, so the press
    // has already been handled when playback starts.
    timeline.mouseDoubleClick (mouse (timeline, at, left, at, 2));
    timeline.mouseUp (mouse (timeline, at, {}, at, 2));
    EXPECT_TRUE (s.engine.previewing.load());
    EXPECT_NEAR (s.engine.position.load(), 120.0, 0.5);
    EXPECT_EQ (s.editor->selectedRow, 1);
    s.engine.preview (false);
}
