#include "Fixtures.h"
#include "TempoSongs.h"

#include "analysis/Tempo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Case
{
    double bpm;
    bool drums;
    // The pulse level the run settles on, as a multiple of the beat: the beat
    // detector picks it and the refinement keeps it. 0 where the run finds no
    // tempo (the detector gives none), which the refinement must not change.
    double level;
    double sampleRate = 44100.0;
    double timingSpread = 0.0; // seconds each note may land early or late
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.bpm << (c.drums ? " BPM with drums at " : " BPM without drums at ") << c.sampleRate << " Hz, notes within "
         << c.timingSpread * 1000.0 << " ms";
}

class SteadySong : public testing::TestWithParam<Case>
{
};

// A 40 s rendered song at a steady tempo: the tempo comes out right to 0.2 %
// at the pulse level the run lands on.
TEST_P (SteadySong, TempoIsWithinAFifthOfAPercentAtItsPulseLevel)
{
    const auto& c = GetParam();
    fixtures::TempFolder here;
    const auto file = tempoSongs::write (here / "song.wav", { c.bpm, c.drums, 40.0, c.timingSpread }, c.sampleRate);
    std::atomic<bool> cancel { false };
    const auto result = TempoAnalysis::run (file, cancel);

    if (c.level == 0.0)
    {
        EXPECT_EQ (result.bpm, 0.0);
        return;
    }
    const auto expected = c.level * c.bpm;
    EXPECT_NEAR (result.bpm, expected, 0.002 * expected);
}

const Case cases[] = {
    { 80, false, 2 }, { 90, false, 2 }, { 96, false, 0 }, { 100, false, 1 },
    { 110, false, 1 }, { 120, false, 1 }, { 128, false, 1 }, { 140, false, 1 },
    { 80, true, 2 }, { 90, true, 0 }, { 96, true, 0 }, { 100, true, 0 },
    { 110, true, 1 }, { 120, true, 0.5 }, { 128, true, 1 }, { 140, true, 0.5 },
    // A rate that is no whole multiple of the analysis rate.
    { 128, false, 1, 48000.0 }, { 128, true, 1, 48000.0 },
    // Played loosely: every note up to 20 ms off the grid.
    { 100, false, 1, 44100.0, 0.02 }, { 140, false, 1, 44100.0, 0.02 },
    { 110, true, 1, 44100.0, 0.02 }, { 128, true, 1, 44100.0, 0.02 },
};

INSTANTIATE_TEST_SUITE_P (Table, SteadySong, testing::ValuesIn (cases), [] (const auto& p) {
    return std::to_string ((int) p.param.bpm) + (p.param.drums ? "WithDrums" : "WithoutDrums")
         + (p.param.sampleRate == 44100.0 ? "" : "At" + std::to_string ((int) p.param.sampleRate))
         + (p.param.timingSpread == 0.0 ? "" : "PlayedLoosely");
});
} // namespace
