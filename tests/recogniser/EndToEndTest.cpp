#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace RecogniserTest;

namespace
{
struct Section
{
    const char* label;
    std::vector<int> notes; // bass first
};

const double frameSeconds = 2048.0 / 44100.0;
} // namespace

// A song as the analysis run plays it to the engine: C, Am, F and G7 over a
// bass line, three seconds each, through the input-domain adapter.
TEST (EndToEnd, progressionComesOutAsItsChordsAtTheRightTimes)
{
    const Section sections[] = {
        { "C", { 36, 60, 64, 67 } },
        { "Am", { 45, 57, 60, 64 } },
        { "F", { 41, 53, 57, 60 } },
        { "G7", { 43, 55, 59, 62, 65 } },
    };
    const double sectionSeconds = 3.0;
    std::vector<float> signal;
    for (const Section& s : sections)
        appendChord (signal, s.notes, sectionSeconds);

    AdapterRun run;
    run.adapter->setParameter ("useNNLS", 1.0f);
    run.adapter->setParameter ("usehartesyntax", 0.0f);
    ASSERT_TRUE (run.initialise());
    run.feed (signal);
    Vamp::Plugin::FeatureSet set = run.finish();

    const auto& chords = set[0];
    ASSERT_EQ (chords.size(), 6u);
    // The decoder always starts on "N" at the first frame ...
    EXPECT_EQ (chords[0].label, "N");
    EXPECT_EQ (chords[0].timestamp, Vamp::RealTime::zeroTime);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (chords[k + 1].label, sections[k].label) << k;
        EXPECT_NEAR (seconds (chords[k + 1].timestamp), k * sectionSeconds, 2.0 * frameSeconds) << k;
    }
    // ... and closes with "N" at the last one.
    EXPECT_EQ (chords[5].label, "N");
    EXPECT_EQ (chords[5].timestamp, set[3].back().timestamp);

    // Every frame has a likelihood and a change value, one step apart.
    const size_t frames = (signal.size() + 2047) / 2048;
    ASSERT_EQ (set[3].size(), frames);
    ASSERT_EQ (set[2].size(), frames);
    for (size_t f = 0; f < frames; ++f)
    {
        ASSERT_EQ (set[3][f].timestamp, Vamp::RealTime::frame2RealTime ((long) (f * 2048), 44100));
        ASSERT_LE (set[3][f].values.at (0), 0.0f);
    }

    // The notes of G7 run from its start to the last frame: G in the bass
    // (twice, as the root), then B, D, F and G in the treble in pitch-class
    // order counted from A.
    const auto& notes = set[1];
    const std::vector<float> g7 = { 55, 55, 71, 74, 65, 67 };
    ASSERT_GE (notes.size(), g7.size());
    for (size_t k = 0; k < g7.size(); ++k)
    {
        const auto& n = notes[notes.size() - g7.size() + k];
        EXPECT_EQ (n.values, std::vector<float> { g7[k] });
        EXPECT_EQ (n.timestamp, chords[4].timestamp);
        EXPECT_EQ (n.timestamp + n.duration, chords[5].timestamp);
    }
}
