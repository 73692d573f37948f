#include "EditorFixture.h"

using namespace EditorTest;

// On a real window the display's vertical blank drives the playhead: with the
// editor's own timer (and so its 40 ms fallback) stopped, frames keep coming
// while the song plays, and stop costing work once it is stopped.
TEST (EditorFrames, VerticalBlankMovesThePlayhead)
{
    Session s;
    s.open();
    s.loadSong (30.0);
    ASSERT_TRUE (s.showOnDesktop());
    Session::deliverPending();
    s.editor->stopTimer();

    // A busy machine delivers fewer blanks per second: wait for the frames
    // themselves, not for a time in which they should have come.
    const auto pumpUntil = [] (auto done) { return Session::pumpUntil (done); };

    s.engine.preview (true);
    const int before = s.editor->animationFrames;
    EXPECT_TRUE (pumpUntil ([&] { return s.editor->animationFrames - before >= 5; }))
        << "no vertical-blank callbacks reached animate";
    EXPECT_GT (s.editor->slowestFrameMs, 0.0);

    s.engine.preview (false);
    s.editor->animate();
    const int stopped = s.editor->animationFrames;
    const double lastCall = s.editor->lastAnimate;
    EXPECT_TRUE (pumpUntil ([&] { return s.editor->lastAnimate > lastCall; }))
        << "the vertical blank stopped calling animate";
    // Counted over blanks, not over a time in which some should come.
    double seen = s.editor->lastAnimate;
    int calls = 0;
    EXPECT_TRUE (pumpUntil ([&]
    {
        if (s.editor->lastAnimate > seen)
        {
            seen = s.editor->lastAnimate;
            ++calls;
        }
        return calls >= 5;
    })) << "the vertical blank stopped calling animate";
    EXPECT_EQ (s.editor->animationFrames, stopped) << "a still playhead still counted frames";
}

// Without any window the timer's fallback keeps animate running.
TEST (EditorFrames, TimerFallsBackWhenNoVerticalBlankArrives)
{
    Session s;
    s.open();
    s.loadSong (10.0);
    s.editor->lastAnimate = 0;
    s.tick();
    const double first = s.editor->lastAnimate;
    EXPECT_GT (first, 0.0);
    s.tick();
    if (s.editor->lastAnimate != first)
        EXPECT_GT (s.editor->lastAnimate - first, 40.0) << "animate ran again within 40 ms";
    // The fallback's condition itself: more than 40 ms on the clock it reads.
    while (juce::Time::getMillisecondCounterHiRes() - first <= 40.0)
        juce::Thread::sleep (1);
    s.tick();
    EXPECT_GT (s.editor->lastAnimate, first);
}
