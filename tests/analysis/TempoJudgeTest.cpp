/*
 * Checks how the tempo analysis turns measurements into a verdict, with no audio involved. Small
 * builders script the detector's tempos, the block levels and a bass envelope, and a table of
 * these goes through TempoAnalysis::judge, which must return the expected tempo, stability and
 * note. The later tests call two of the analysis's functions directly: samePulseLevel on pairs of
 * tempos and periodicTempo on envelopes with and without a regular beat.
 */
#include "TempoEnvelopes.h"

#include "analysis/Tempo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using TempoAnalysis::Measurements;

// The notes are Chinese, and juce::String reads a plain char pointer as ASCII, so the UTF-8 has to
// be declared for the comparison to hold.
juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

// An envelope with one clear onset per beat and a quiet floor between.
std::vector<double> pulses (double bpm, double seconds)
{
    const auto framesPerSecond = 11025.0 / 128.0;
    std::vector<double> envelope ((size_t) (seconds * framesPerSecond), 0.01);
    // Each beat is rounded from its exact time, so the error never adds up: at 120 BPM beats lie
    // 43.07 frames apart and the gaps are 43 frames with an occasional 44. Stopping 0.1 s (8.6
    // frames) before the end keeps the rounded index inside the envelope.
    for (double t = 0.25; t < seconds - 0.1; t += 60.0 / bpm)
        envelope[(size_t) std::lround (t * framesPerSecond)] = 1.0;
    return envelope;
}

// Detector values as scripted, over audio that is neither silent nor flat.
Measurements measured (double duration, double whole, double first, double second, double envelopeBpm)
{
    Measurements m;
    m.duration = duration;
    m.wholeBpm = whole;
    m.firstBpm = first;
    m.secondBpm = second;
    // A tempo of 0 puts no beats in; overSixteenths counts on that and sets its own envelope.
    if (envelopeBpm > 0.0)
        m.envelope = pulses (envelopeBpm, duration);
    m.songEnergy = 10.0;
    m.sampleCount = 100000;
    m.blocks = 10;
    // Five blocks at level 0.1 and five at 0.3, matching the ten blocks above: mean 0.2, mean
    // square 0.05, so a spread of 0.1, half the mean.
    m.levelSum = 5 * 0.1 + 5 * 0.3;
    m.levelSquareSum = 5 * 0.01 + 5 * 0.09;
    return m;
}

// The same over an envelope with several onsets a beat, where the periodicity
// estimate finds nothing and the detector's tempo stands, to be refined.
Measurements overSixteenths (double duration, double whole, double first, double second, double envelopeBpm)
{
    auto m = measured (duration, whole, first, second, 0.0);
    m.envelope = tempoEnvelopes::sixteenths (envelopeBpm, duration);
    return m;
}

const char* const steadyNote = "周期估算稳定；仍请试听核对节拍层级";
const char* const reviewNote = "节奏需复核；可能存在节拍层级或变速歧义";
const char* const unclearNote = "节奏不明确，未得到可靠BPM；请手动设置";
const char* const noRhythmNote = "未检测到明确节奏，请手动设置BPM";

struct Case
{
    const char* name;
    Measurements input;
    double bpm;
    bool stable;
    const char* note;
};

void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }

class Judge : public testing::TestWithParam<Case>
{
};

TEST_P (Judge, ChoosesRoundsAndJudges)
{
    const auto& c = GetParam();
    const auto result = TempoAnalysis::judge (c.input);
    EXPECT_DOUBLE_EQ (result.bpm, c.bpm);
    EXPECT_EQ (result.stable, c.stable);
    EXPECT_EQ (result.note, text (c.note));
}

Measurements silent()
{
    // Apart from the energy this is a steady song of sufficient length, so the zero energy alone
    // must bring the verdict down.
    auto m = measured (30.0, 120.0, 120.0, 120.0, 120.0);
    m.songEnergy = 0.0;
    return m;
}

Measurements flat()
{
    auto m = measured (30.0, 120.0, 120.0, 120.0, 120.0);
    // The mean stays at 0.2 as in measured(), so only the spread sets this song apart.
    m.levelSum = 10 * 0.2;
    m.levelSquareSum = 10 * 0.04 + 1e-6; // spread of 0.0016 on a level of 0.2: under 0.8 %
    return m;
}

// The arguments are the duration, the detector's tempo for the whole song and for each half, then
// the envelope's tempo, 0 for none. Halves at 80 and 160 pass as stable only when the envelope
// confirms 80. In HalvesDisagreeingStayUnstable the first half, 126, is 3.3 BPM from the chosen
// 129.3, just over the 2.5 % (3.2 BPM) allowed.
const Case cases[] = {
    { "SteadySixtySeconds", measured (60, 120, 120, 120, 120), 120.0, true, steadyNote },
    { "TooShortToJudgeStability", measured (20, 120, 120, 120, 120), 120.0, false, reviewNote },
    { "StabilityFromTwentyFourSeconds", measured (24, 120, 120, 120, 120), 120.0, true, steadyNote },
    { "DetectorAtHalfTakesThePeriodicTempo", measured (60, 60, 60, 60, 120), 120.0, true, steadyNote },
    { "DetectorFoundNothingTakesThePeriodicTempo", measured (60, 0, 120, 120, 120), 120.0, true, steadyNote },
    { "DetectorAtAnotherTempoIsKept", measured (60, 100, 100, 100, 120), 100.0, true, steadyNote },
    { "DetectorOutOfRangeWithoutPeriodicity", measured (60, 200, 200, 200, 0), 0.0, false, unclearNote },
    { "NothingFound", measured (60, 0, 0, 0, 0), 0.0, false, unclearNote },
    { "RoundsHalfUp", measured (60, 98.25, 98.25, 98.25, 0), 98.3, true, steadyNote },
    { "RoundsDown", measured (60, 98.24, 98.24, 98.24, 0), 98.2, true, steadyNote },
    { "HalvesAtTwoPulseLevelsWhenPeriodic", measured (60, 80, 80, 160, 80), 80.0, true, steadyNote },
    { "HalvesAtTwoPulseLevelsFromTheDetector", measured (60, 80, 80, 160, 0), 80.0, false, reviewNote },
    { "HalfMissingATempo", measured (60, 120, 120, 0, 120), 120.0, false, reviewNote },
    { "DetectorRefinedFromTheEnvelope", overSixteenths (60, 129.3, 129.3, 129.3, 128), 128.0, true, steadyNote },
    { "DetectorAtDoubleRefinedAtDouble", overSixteenths (60, 162.1, 159, 160, 80), 160.0, true, steadyNote },
    // Refined by 2.9 %, beyond the 2.5 % the judgement allows: the halves are
    // judged against the tempo as chosen, so the song stays stable.
    { "StabilityJudgesTheTempoAsChosen", overSixteenths (60, 103, 103, 103, 100), 100.0, true, steadyNote },
    { "HalvesDisagreeingStayUnstable", overSixteenths (60, 129.3, 126, 131, 128), 128.0, false, reviewNote },
    { "NoTempoStaysNone", overSixteenths (60, 0, 0, 0, 128), 0.0, false, unclearNote },
    { "OutOfRangeStaysNone", overSixteenths (60, 192, 192, 192, 188), 0.0, false, unclearNote },
    { "Silence", silent(), 0.0, false, noRhythmNote },
    { "NoLevelVariation", flat(), 0.0, false, noRhythmNote },
};

// GoogleTest accepts only letters, digits and underscores here and no duplicates, so a new case
// needs a unique name without spaces.
INSTANTIATE_TEST_SUITE_P (Cases, Judge, testing::ValuesIn (cases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (SamePulseLevel, AcceptsSimpleMultiplesWithinTolerance)
{
    // Either side may be the multiple, up to four: 3 x 33.4 = 100.2 matches 100, and so does 400.
    // Zero and negative tempos match nothing.
    struct { double a, b; bool same; } const pairs[] = {
        { 0, 100, false }, { -50, 100, false },
        { 100, 100, true }, { 102.5, 100, true }, { 102.6, 100, false },
        { 49, 100, true },   // 2 x 49 = 98, within 2.5
        { 30, 100, false },  // 3 x 30 = 90, 10 away
        { 25, 100, true }, { 33.4, 100, true }, { 200, 100, true }, { 300, 100, true }, { 400, 100, true },
        { 150, 100, false },
        { 41, 40, true }, { 42, 40, true }, { 42.1, 40, false }, // at least 2 BPM of tolerance
    };
    for (const auto& c : pairs)
        EXPECT_EQ (TempoAnalysis::samePulseLevel (c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST (PeriodicTempo, FindsTheBeatOfRegularOnsets)
{
    // At 175 BPM a beat is 29.5 frames, and single gaps of 29 or 30 frames would read as 178.2 or
    // 172.3 BPM. Coming within 0.1 takes more than one gap.
    for (auto bpm : { 50.0, 80.0, 120.0, 175.0 })
    {
        const auto p = TempoAnalysis::periodicTempo (pulses (bpm, 30.0));
        ASSERT_TRUE (p.has_value()) << bpm;
        EXPECT_NEAR (*p, bpm, 0.1);
    }
}

TEST (PeriodicTempo, KeepsTheStrongerOfTwoOnsetsCloserThanAThirteenthOfASecond)
{
    auto envelope = pulses (120.0, 30.0);
    // Echoes are written as 0.6, so the exact test for 1.0 never gives an echo an echo of its own.
    for (size_t i = 0; i + 5 < envelope.size(); ++i)
        if (envelope[i] == 1.0 && envelope[i + 5] != 1.0)
            envelope[i + 5] = 0.6; // an echo 58 ms after each beat
    const auto p = TempoAnalysis::periodicTempo (envelope);
    ASSERT_TRUE (p.has_value());
    EXPECT_NEAR (*p, 120.0, 0.1);
}

TEST (PeriodicTempo, GivesNothingWithoutAClearPeriod)
{
    std::vector<double> irregular (3000, 0.01);
    // The gaps cycle through 30, 40, 60 and 50 frames. The pattern repeats only every 180 frames,
    // which would be about 29 BPM.
    for (size_t i = 20, step = 30; i < irregular.size(); i += step, step = 30 + (step * 7) % 50)
        irregular[i] = 1.0;

    std::vector<double> tooFewPeaks (3000, 0.01);
    // Nine peaks exactly 43 frames apart, about 120 BPM: perfectly regular, so only their number
    // can rule them out.
    for (size_t i = 100; i < 100 + 9 * 43; i += 43)
        tooFewPeaks[i] = 1.0;

    EXPECT_FALSE (TempoAnalysis::periodicTempo (irregular).has_value());
    EXPECT_FALSE (TempoAnalysis::periodicTempo (tooFewPeaks).has_value());
    EXPECT_FALSE (TempoAnalysis::periodicTempo (std::vector<double> (3000, 0.5)).has_value());
    EXPECT_FALSE (TempoAnalysis::periodicTempo (std::vector<double> (99, 0.0)).has_value());
}
} // namespace
