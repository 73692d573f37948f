#include "engine/StretchClock.h"

#include <gtest/gtest.h>

// Which song sample each output sample stands for, through a stretcher's
// lead-in, a loop's wraps, a slow speed and the silence after the song.

TEST (StretchClock, SongPositionsFollowTheRunsFedAtTheSpeed)
{
    StretchClock clock;
    clock.restart (100.0, 5000.0); // a lead-in of 100 samples, the song at 5000
    EXPECT_EQ (clock.now (0.5), 5000.0) << "before anything is fed, where the song stands";

    clock.fed (5000, 300);          // 5000..5299, then the loop wraps to 4000
    clock.fed (4000, 200);
    const struct { double k; double song; } expected[] = {
        { 0.0, 5000.0 }, { 10.0, 5005.0 }, { 599.0, 5299.5 }, { 600.0, 4000.0 }, { 700.0, 4050.0 },
        { 1000.0, 4200.0 } // beyond what was fed: where the song goes on after the last run
    };
    for (const auto& e : expected)
        EXPECT_NEAR (clock.songAt (e.k, 0.5), e.song, 0.51) << "output sample " << e.k;

    clock.taken (700, 0.5);
    EXPECT_NEAR (clock.now (0.5), 4050.0, 1.0e-9);

    // The song ended: the silence pushed out after it stands at its end.
    clock.fedSilence (400);
    EXPECT_NEAR (clock.songAt (500.0, 0.5), 4200.0, 1.0e-9);
}

TEST (StretchClock, ManyWrapsKeepTheRingBoundedAndThePositionRight)
{
    // A loop of 1000 samples at speed 1, a thousand passes: far more runs
    // than the ring holds, dropped as the output passes them.
    StretchClock clock;
    clock.restart (0.0, 1000.0);
    for (int pass = 0; pass < 1000; ++pass)
    {
        clock.fed (1000, 1000);
        clock.taken (600, 1.0);
        EXPECT_NEAR (clock.now (1.0), 1600.0, 1.0e-9) << "pass " << pass;
        clock.taken (400, 1.0);
    }

    // Fed far ahead of the output, the oldest runs go; what is asked about
    // near the output is still right.
    StretchClock ahead;
    ahead.restart (0.0, 0.0);
    for (int run = 0; run < 100; ++run)
        ahead.fed (run % 2 == 0 ? 0 : 10000, 10);
    ahead.taken (995, 1.0);
    EXPECT_NEAR (ahead.now (1.0), 10005.0, 1.0e-9);
}
