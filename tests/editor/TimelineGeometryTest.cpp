/*
 * Checks how the timeline maps time to pixels, splits its height into bands, picks its grid step
 * and reuses its waveform picture. All but the last test that need a component use a session with
 * a silent song, set the view or window size, and compare against numbers worked out by hand. The
 * last one builds a bare engine and editor to see what happens with no song loaded.
 */
#include "TimelineFixture.h"

using namespace TimelineTest;

TEST (TimelineGeometry, ViewAndPixelMappingAtSeveralZoomsAndScrolls)
{
    Session s (300.0, wideWindow);
    auto& timeline = s.timeline();
    // Asserted first because the pixel checks below are worked out for this width.
    ASSERT_EQ (timeline.getBounds(), juce::Rectangle<int> (28, 154, 944, 185));
    const double W = timeline.getWidth();

    struct Case { double zoom, scroll, start, length; };
    // The length is the duration over the zoom, and the start is the scroll's share of what is
    // left over. At zoom 4 the view is 75 s, leaving 225 s, so scroll 0.5 starts at 112.5 s.
    const Case cases[] = {
        { 1.0, 0.0, 0.0, 300.0 },
        { 1.0, 1.0, 0.0, 300.0 },      // nothing to scroll at zoom 1
        { 2.0, 0.25, 37.5, 150.0 },
        { 4.0, 0.5, 112.5, 75.0 },
        { 32.0, 0.0, 0.0, 9.375 },
        { 32.0, 1.0, 290.625, 9.375 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.zoom) + " / " + juce::String (c.scroll));
        s.view (c.zoom, c.scroll);
        EXPECT_NEAR (s.editor->viewStart(), c.start, 1e-9);
        EXPECT_NEAR (s.editor->viewLength(), c.length, 1e-9);
        EXPECT_NEAR (timeline.xOf (c.start), 0.0, 1e-9);
        EXPECT_NEAR (timeline.xOf (c.start + c.length), W, 1e-9);
        EXPECT_NEAR (timeline.xOf (c.start + 0.25 * c.length), 0.25 * W, 1e-9);
        EXPECT_NEAR (timeline.timeAt (0.75 * W), c.start + 0.75 * c.length, 1e-9);
        // The two mappings must undo each other, also at a time that falls on no round pixel.
        EXPECT_NEAR (timeline.timeAt (timeline.xOf (c.start + 1.234)), c.start + 1.234, 1e-9);
    }
}

TEST (TimelineGeometry, BandsFollowTheHeight)
{
    struct Case { int width, height, timelineHeight; };
    // The timeline gains 55 pixels for each 100 of window height, and the waveform takes all of
    // it. The parts below keep their size: at 185 the waveform is 56 high and the chords start at
    // 86, at 625 it is 496 and they start at 526.
    for (const auto& c : { Case { 1000, 800, 185 }, Case { 1500, 1000, 295 }, Case { 2200, 1600, 625 } })
    {
        Session s (10.0, c.width, c.height);
        auto& timeline = s.timeline();
        EXPECT_EQ (timeline.getHeight(), c.timelineHeight) << s.editor->getBounds().toString();
        EXPECT_EQ (timeline.waveHeight(), c.timelineHeight - 129);
        EXPECT_EQ (timeline.chordTop(), c.timelineHeight - 99);
    }
}

TEST (TimelineGeometry, GridStepAndLabelDecimals)
{
    struct Case { double length, step; int decimals; };
    // The 7.5 s row fits the same pattern: base 0.1 would give 75 steps, more than 16, so five
    // times the base makes 0.5.
    const Case cases[] = {
        { 300.0, 50.0, 1 },    // base 10, 30 steps > 16: five times the base
        { 9.375, 2.0, 1 },     // base 1, 9.4 steps > 8: twice the base
        { 7.5, 0.5, 2 },       // under 8 s: two decimals
        { 60.0, 5.0, 1 },      // base 1, 60 steps: five
        { 0.01, 0.002, 2 },    // the shortest view: base 0.001, 10 steps
        { 900.0, 200.0, 1 },   // base 100, 9 steps
    };
    for (const auto& c : cases)
    {
        const auto grid = ChordTimeline::gridFor (c.length);
        // The tolerance scales with the step, as the steps run from 0.002 to 200.
        EXPECT_NEAR (grid.step, c.step, c.step * 1e-9) << c.length;
        EXPECT_EQ (grid.decimals, c.decimals) << c.length;
    }
}

TEST (TimelineGeometry, WaveformPictureIsRebuiltOnlyWhenTheViewLeavesItOrChangesScale)
{
    Session s (300.0);
    auto& editor = *s.editor;
    auto& timeline = s.timeline();
    ASSERT_GT (editor.thumbnail.getTotalLength(), 0.0);
    s.view (4.0, 0.0);                                  // 0 .. 75 s; the picture covers 0 .. 225 s

    struct Step { const char* what; std::function<void()> action; int builds; };
    // The counts are running totals, so the order of the steps matters. Scroll 0.2 shows 45 to 120
    // s, inside the picture's 225 s, and costs nothing; scroll 0.9 shows 202.5 to 277.5 s and
    // needs a new one. Sliders notify synchronously, so their callbacks have run before the paint.
    const Step steps[] = {
        { "first paint", [] {}, 1 },
        { "playhead moved", [&] { s.engine.seek (30.0); }, 1 },
        { "panned inside the picture", [&] { editor.scrollSlider.setValue (0.2, juce::sendNotificationSync); }, 1 },
        { "panned out of it", [&] { editor.scrollSlider.setValue (0.9, juce::sendNotificationSync); }, 2 },
        { "zoom slider moved", [&] { editor.zoomSlider.setValue (6.0, juce::sendNotificationSync); }, 3 },
        { "window resized", [&] { editor.setSize (1200, 900); }, 4 },
        { "thumbnail changed", [&] { editor.changeListenerCallback (&editor.thumbnail); }, 5 },
        { "repainted again", [] {}, 5 },
    };
    for (const auto& step : steps)
    {
        step.action();
        juce::Image frame (juce::Image::RGB, timeline.getWidth(), timeline.getHeight(), true);
        juce::Graphics g (frame);
        // Paints at once into an offscreen image, so the build counter can be read straight after.
        timeline.paintEntireComponent (g, true);
        EXPECT_EQ (timeline.waveImageBuilds, step.builds) << step.what;
    }
}

TEST (TimelineGeometry, WithoutAudioTheTimelineExplainsItselfAndTheMouseIsHarmless)
{
    ChordProcessor engine;
    // The editor refers to the engine, so it is declared second and destroyed first.
    ChordEditor editor (engine);
    auto& timeline = editor.timeline;
    const auto image = editor.createComponentSnapshot (timeline.getBounds());
    int dark = 0;
    for (int x = 0; x < timeline.getWidth(); ++x)
        dark += image.getPixelAt (x, 8 + timeline.waveHeight() / 2).getBrightness() < 0.7f ? 1 : 0;
    EXPECT_GT (dark, 20) << "the hint is written across the middle of the waveform band";

    const juce::Point<float> at (100.0f, 30.0f), band (100.0f, timeline.chordTop() + 10.0f);
    // Click, drag along the chord band, shift-drag over the waveform, then wheel: position,
    // selection, practice range and chords must all still be at their empty values afterwards.
    click (timeline, at);
    drag (timeline, band, { { 300.0f, band.y } });
    drag (timeline, at, { { 300.0f, at.y } }, shiftLeft);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.3f;
    timeline.mouseWheelMove (mouse (timeline, at, {}, at), wheel);
    EXPECT_EQ (engine.position.load(), 0.0);
    EXPECT_EQ (editor.selectedRow, -1);
    EXPECT_EQ (engine.practiceEnd.load(), 0.0);
    EXPECT_TRUE (engine.document().chords.isEmpty());
}
