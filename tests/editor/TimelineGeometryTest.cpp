#include "TimelineFixture.h"

using namespace TimelineTest;

TEST (TimelineGeometry, ViewAndPixelMappingAtSeveralZoomsAndScrolls)
{
    Session s (300.0);
    auto& timeline = s.timeline();
    ASSERT_EQ (timeline.getBounds(), juce::Rectangle<int> (28, 154, 944, 185));
    const double W = timeline.getWidth();

    struct Case { double zoom, scroll, start, length; };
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
        EXPECT_NEAR (timeline.timeAt (timeline.xOf (c.start + 1.234)), c.start + 1.234, 1e-9);
    }
}

TEST (TimelineGeometry, BandsFollowTheHeight)
{
    struct Case { int width, height, timelineHeight; };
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
        EXPECT_NEAR (grid.step, c.step, c.step * 1e-9) << c.length;
        EXPECT_EQ (grid.decimals, c.decimals) << c.length;
    }
}
