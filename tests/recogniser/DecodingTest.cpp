/*
 * Tests the later stages of the recogniser one by one on made-up input: scoring a chroma against
 * the chord profiles, searching the best path, turning the path into features, and scoring many
 * frames on one or two threads. Saliences serve as the observations of the path search, and its
 * path, beliefs (delta) and scale factors are what chordFeatures reads. Small cases worked by hand
 * fix the behaviour of the search that takes a full transition matrix; a randomised comparison
 * then holds the search that takes just two probabilities to identical results. Beliefs are stored
 * flat, as delta[states * frame + state].
 */
#include "DirectViterbi.h"
#include "recogniser/ChordDictionary.h"
#include "recogniser/ChordFeatures.h"
#include "recogniser/FrameAnalysis.h"
#include "recogniser/NoteDictionary.h"
#include "recogniser/Whitening.h"
#include "recogniser/Salience.h"
#include "recogniser/Viterbi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

using namespace Recogniser;

namespace
{
struct Dictionary
{
    std::vector<float> profiles;
    std::vector<std::vector<int>> notes;
    // Has to stay the last member. Members are initialised in the order of declaration, and this
    // call fills profiles and notes through their addresses, so both must already be constructed.
    std::vector<std::string> labels = chordDictionary (&profiles, &notes, 0.1f, 0.0f);
};

double sum (const std::vector<double>& v)
{
    double total = 0.0;
    for (double x : v)
        total += x;
    return total;
}

// Staying in a state has one probability and moving to any other state shares the rest evenly, so
// a row adds up to 1: with 3 states and stay 0.6, each move gets 0.2. At least two states are
// needed, or the division is by 0.
Matrix stickyTransitions (size_t states, double stay)
{
    const double move = (1.0 - stay) / (double) (states - 1);
    Matrix trans (states, std::vector<double> (states, move));
    for (size_t i = 0; i < states; ++i)
        trans[i][i] = stay;
    return trans;
}

std::vector<double> startOnLast (size_t states)
{
    std::vector<double> init (states, 0.0);
    init.back() = 1.0;
    return init;
}

struct Decoded
{
    std::vector<int> path;
    std::vector<double> delta;
    std::vector<double> scale;
};

Decoded decodeDirect (const Matrix& obs, double stay, const std::vector<double>& init)
{
    Decoded d;
    // The search writes into a buffer that the caller provides, one cell per frame and state.
    // Beliefs cannot be negative, so a cell still at -1 was not written.
    d.delta.assign (obs.size() * init.size(), -1.0);
    std::ostringstream diagnostics;
    d.path = ViterbiPath (init, stickyTransitions (init.size(), stay), obs, d.delta.data(), &d.scale, diagnostics);
    EXPECT_EQ (diagnostics.str(), "");
    return d;
}

Decoded decodeSticky (const Matrix& obs, double stay, const std::vector<double>& init)
{
    Decoded d;
    d.delta.assign (obs.size() * init.size(), -1.0);
    // The same expression as in stickyTransitions. Both searches must start from the same double,
    // down to the last bit, for their results to be compared exactly.
    const double move = (1.0 - stay) / (double) (init.size() - 1);
    d.path = stickyViterbiPath (init, stay, move, obs, d.delta.data(), &d.scale);
    return d;
}

Vamp::RealTime frameTime (int f)
{
    return Vamp::RealTime::frame2RealTime (f * 2048L, 44100);
}
} // namespace

TEST (Salience, silentChromaGivesEveryChordTheSameSalience)
{
    const Dictionary d;
    bool warned = false;
    std::ostringstream diagnostics;
    // An empty chroma is all zeros, so every match is 0, with or without the damping of "N". 1.3^0
    // = 1 for all 217 entries, and dividing by their sum leaves 1 / 217.
    const std::vector<double> s = chordSalience (Chroma {}, d.profiles, warned, diagnostics);
    ASSERT_EQ (s.size(), 217u);
    for (double v : s)
        EXPECT_DOUBLE_EQ (v, 1.0 / 217.0);
    EXPECT_FALSE (warned);
}

TEST (Salience, matchingChordWinsAndNoChordIsDamped)
{
    const Dictionary d;
    Chroma chroma {};
    for (int k = 0; k < 24; ++k) // exactly the profile of C (index 3)
        chroma[(size_t) k] = d.profiles[(size_t) (24 * 3 + k)];
    bool warned = false;
    std::ostringstream diagnostics;
    const std::vector<double> s = chordSalience (chroma, d.profiles, warned, diagnostics);
    EXPECT_NEAR (sum (s), 1.0, 1e-12);
    // Profiles 0 to 215 have the same root mean square, so none of the others can match this
    // chroma as well as C itself does. "N" is larger through its boost, but its match is damped.
    EXPECT_EQ (std::max_element (s.begin(), s.end()) - s.begin(), 3);
    // The match with C is 24 (unit root-mean-square); relative to a chord
    // with match t the salience is 1.3^(24 - t).
    double matchN = 0.0;
    for (int k = 0; k < 24; ++k)
        matchN += (double) (d.profiles[(size_t) (24 * 216 + k)] * chroma[(size_t) k]);
    // The factor 0.7 is the damping of "N". The normalising sum cancels in the quotient, which
    // leaves the bare formula to test, and the tolerance grows with the quotient so that it stays
    // relative.
    EXPECT_NEAR (s[3] / s[216], std::pow (1.3, 24.0 - 0.7 * matchN), 1e-6 * s[3] / s[216]);
}

TEST (Salience, extremeValuesAreClippedWithOneWarning)
{
    const Dictionary d;
    Chroma loud {};
    for (int k = 0; k < 24; ++k)
        loud[(size_t) k] = 100.0f * d.profiles[(size_t) (24 * 3 + k)]; // match 2400 with C
    bool warned = false;
    std::ostringstream diagnostics;
    const std::vector<double> first = chordSalience (loud, d.profiles, warned, diagnostics);
    // The flag set by the first call is passed in again, which keeps the second call quiet: the
    // single line break counted below covers both calls.
    chordSalience (loud, d.profiles, warned, diagnostics);
    EXPECT_TRUE (warned);

    const std::string text = diagnostics.str();
    EXPECT_EQ (text.rfind ("WARNING: interim chroma contains extreme chord value ", 0), 0u) << text;
    EXPECT_NE (text.find (", clipping this and any others that appear\n"), std::string::npos);
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1);
    EXPECT_TRUE (std::isfinite (sum (first)));
    EXPECT_NEAR (sum (first), 1.0, 1e-12);
}

TEST (Viterbi, startsOnNoChordAndFollowsClearEvidence)
{
    // Three states, the last one "N". Strong evidence for state 0, then 1.
    const Matrix obs = { { 0.2, 0.2, 0.6 }, { 0.9, 0.05, 0.05 }, { 0.9, 0.05, 0.05 }, { 0.9, 0.05, 0.05 },
                         { 0.05, 0.9, 0.05 }, { 0.05, 0.9, 0.05 }, { 0.05, 0.9, 0.05 } };
    // In frame 1 the belief on "N" gives 0.2 * 0.9 = 0.18 for state 0, 0.2 * 0.05 = 0.01 for state
    // 1 and 0.6 * 0.05 = 0.03 for staying, so the path leaves at once. At frame 4 the evidence for
    // state 1 is 18 times stronger, which outweighs staying being 3 times likelier than moving.
    const Decoded d = decodeDirect (obs, 0.6, startOnLast (3));
    EXPECT_EQ (d.path, (std::vector<int> { 2, 0, 0, 0, 1, 1, 1 }));
    ASSERT_EQ (d.scale.size(), obs.size());
    for (size_t f = 0; f < obs.size(); ++f)
        EXPECT_NEAR (d.delta[3 * f] + d.delta[3 * f + 1] + d.delta[3 * f + 2], 1.0, 1e-12) << f;
    EXPECT_DOUBLE_EQ (d.scale[0], 1.0 / 0.6); // delta[0] was 0.6 for the last state
}

TEST (Viterbi, tiesGoToTheLowerIndex)
{
    // Frame 0 spreads evenly over states 0 and 1; each is an equally good
    // predecessor of state 2, and the last frame ties states 0 and 1.
    const std::vector<double> init = { 0.5, 0.5, 0.0 };
    const Matrix obs = { { 1.0, 1.0, 1.0 }, { 0.0, 0.0, 1.0 }, { 1.0, 1.0, 0.0 } };
    // Moving costs (1 - 0.5) / 2 = 0.25. States 0 and 1 both reach state 2 with 0.5 * 0.25 =
    // 0.125, and from there both get 0.25 in the last frame, so 0 must win twice.
    const Decoded d = decodeDirect (obs, 0.5, init);
    EXPECT_EQ (d.path, (std::vector<int> { 0, 2, 0 }));
}

TEST (Viterbi, allZeroFrameRestartsUniformly)
{
    const Matrix obs = { { 0.5, 0.5 }, { 0.0, 0.0 }, { 0.2, 0.8 } };
    const Decoded d = decodeDirect (obs, 0.9, startOnLast (2));
    // Cells 2 and 3 are frame 1. Its products are all 0 and cannot be scaled to a sum of 1, so the
    // belief is spread evenly as 1 / 2 and the scale is set to 1.
    EXPECT_DOUBLE_EQ (d.delta[2], 0.5);
    EXPECT_DOUBLE_EQ (d.delta[3], 0.5);
    EXPECT_DOUBLE_EQ (d.scale[1], 1.0);
    // With no positive observation the predecessor stays the last state.
    EXPECT_EQ (d.path[1], 1);
}

TEST (Viterbi, sizeMismatchIsReportedAndDecodingGoesOn)
{
    // The first frame has a state too many and the second lacks one: the
    // missing observation reads as 0 rather than outside the row.
    std::ostringstream diagnostics;
    std::vector<double> delta (4);
    std::vector<double> scale;
    // The number of states follows the initial vector, two here, hence four cells of delta. Frame
    // 0 leaves all belief on state 1; in frame 1 state 0 gets 0.1 * 1.0 while state 1 reads a
    // missing 0, so the path is 1, then 0.
    const std::vector<int> path = ViterbiPath ({ 0.0, 1.0 }, stickyTransitions (2, 0.9), { { 0.5, 0.5, 0.5 }, { 1.0 } },
                                               delta.data(), &scale, diagnostics);
    EXPECT_EQ (diagnostics.str(), "ERROR: matrix sizes inconsistent.\n");
    EXPECT_EQ (path, (std::vector<int> { 1, 0 }));
    EXPECT_EQ (scale.size(), 2u);
}

TEST (Viterbi, stickyDecodingEqualsTheFullScanIncludingTies)
{
    // A fixed seed lets a failing trial, whose number is printed, be repeated.
    std::mt19937 random (11);
    std::uniform_int_distribution<int> level (0, 4);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int trial = 0; trial < 60; ++trial)
    {
        // Every third trial has the real size of 217 states; the others have 2 to 8, where ties
        // and frames of zeros come up more often.
        const size_t states = trial % 3 == 0 ? 217 : (size_t) (2 + trial % 7);
        const size_t frames = 1 + (size_t) (trial * 7 % 40);
        const bool coarse = trial % 2 == 0; // few distinct values: many ties
        Matrix obs (frames, std::vector<double> (states));
        // Even trials draw from 0, 0.25, 0.5, 0.75 and 1. Odd ones draw fine values, about a tenth
        // of them replaced by 0.
        for (auto& row : obs)
            for (auto& v : row)
                v = coarse ? level (random) * 0.25 : unit (random) * (unit (random) < 0.1 ? 0.0 : 1.0);
        std::vector<double> init = startOnLast (states);
        if (trial % 4 == 1)
            for (auto& v : init)
                v = coarse ? 1.0 : unit (random);
        // Between 0.3 and 0.9 unless it is 0.99. With two states and stay 0.3, moving has 0.7, so
        // the comparison also covers moves that are likelier than staying.
        const double stay = trial % 5 == 0 ? 0.99 : 0.3 + 0.6 * unit (random);

        const Decoded direct = decodeDirect (obs, stay, init);
        const Decoded sticky = decodeSticky (obs, stay, init);
        // Exact equality, also for the doubles: the two searches must multiply and scale in the
        // same order, not merely agree closely.
        ASSERT_EQ (sticky.path, direct.path) << trial;
        ASSERT_EQ (sticky.scale, direct.scale) << trial;
        ASSERT_EQ (sticky.delta, direct.delta) << trial;
    }
}

TEST (ChordFeatures, changesNotesAndClosingNoChord)
{
    const Dictionary d;
    const std::vector<int> path = { 216, 3, 3, 216, 216 };
    const size_t frames = path.size();
    // The beliefs are the same in all frames although the path changes. This shows that harmonic
    // change is computed from the beliefs and not from the path.
    std::vector<double> delta (frames * 217, 1.0 / 217.0);
    const std::vector<double> scale = { 217.0, 2.0, 1.0, 0.5, 4.0 };
    std::vector<Vamp::RealTime> times;
    for (size_t f = 0; f < frames; ++f)
        times.push_back (frameTime ((int) f));

    Vamp::Plugin::FeatureSet set = chordFeatures (path, delta, scale, times, d.labels, d.notes);

    const auto& chords = set[simpleChordOutput];
    // Three changes along the path, at frames 0, 1 and 3, and the closing "N" at the last frame,
    // which is added even though the path is on "N" already. Frame 2 repeats C and adds nothing.
    ASSERT_EQ (chords.size(), 4u);
    const std::pair<int, const char*> expected[] = { { 0, "N" }, { 1, "C" }, { 3, "N" }, { 4, "N" } };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (chords[k].label, expected[k].second);
        EXPECT_EQ (chords[k].timestamp, frameTime (expected[k].first));
        EXPECT_TRUE (chords[k].values.empty());
    }

    // C's notes start at frame 1 and last until the change at frame 3.
    const auto& notes = set[chordNotesOutput];
    ASSERT_EQ (notes.size(), 5u);
    const int cNotes[] = { 48, 48, 72, 64, 67 };
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ (notes[k].values, std::vector<float> { (float) cNotes[k] });
        EXPECT_EQ (notes[k].timestamp, frameTime (1));
        EXPECT_TRUE (notes[k].hasDuration);
        EXPECT_EQ (notes[k].duration, frameTime (3) - frameTime (1));
        EXPECT_EQ (notes[k].label, "");
    }

    const auto& likelihood = set[logLikelihoodOutput];
    ASSERT_EQ (likelihood.size(), frames);
    for (size_t f = 0; f < frames; ++f)
    {
        EXPECT_EQ (likelihood[f].timestamp, times[f]);
        // A scale below 1 gives a positive value: 0.5 yields about 0.69. The conversion to float
        // comes after the logarithm, as the exact comparison requires.
        EXPECT_EQ (likelihood[f].values, std::vector<float> { -(float) std::log (scale[f]) });
    }

    // Identical beliefs from frame to frame: no change anywhere.
    const auto& change = set[harmonicChangeOutput];
    ASSERT_EQ (change.size(), frames);
    for (size_t f = 0; f < frames; ++f)
    {
        EXPECT_EQ (change[f].timestamp, times[f]);
        EXPECT_NEAR (change[f].values.at (0), 0.0f, 1e-5f);
    }
}

TEST (ChordFeatures, notesStillSoundingAtTheEndLastUntilTheLastFrame)
{
    const Dictionary d;
    const std::vector<int> path = { 216, 216, 0 };
    std::vector<double> delta (3 * 217, 0.0);
    delta[216] = 1.0;       // certain of "N" ...
    delta[217 + 216] = 1.0; // ... and still
    delta[2 * 217 + 0] = 1.0; // then certain of A
    // Seconds and nanoseconds, unevenly spaced on purpose: the features must take over the given
    // times rather than work them out from frame numbers.
    const std::vector<Vamp::RealTime> times = { frameTime (0), Vamp::RealTime (0, 999999999), Vamp::RealTime (2, 1) };
    Vamp::Plugin::FeatureSet set = chordFeatures (path, delta, { 1.0, 1.0, 1.0 }, times, d.labels, d.notes);

    const auto& notes = set[chordNotesOutput];
    ASSERT_EQ (notes.size(), 5u); // A with its root twice
    for (const auto& n : notes)
    {
        EXPECT_EQ (n.timestamp, times[2]);
        // A begins in the last frame, and the notes end at that frame's time, so nothing is left
        // between start and end.
        EXPECT_EQ (n.duration, Vamp::RealTime::zeroTime);
    }
    const auto& change = set[harmonicChangeOutput];
    EXPECT_NEAR (change[0].values[0], 0.0f, 1e-5f);
    // Belief moving from certain "N" to certain A: ln(1 / 1e-7 + 1e-7).
    EXPECT_NEAR (change[1].values[0], (float) std::log (1e7), 1e-3f);
    EXPECT_EQ (change[2].values[0], 0.0f);
}

TEST (FrameAnalysis, resultAndDiagnosticsDoNotDependOnTheNumberOfThreads)
{
    const Dictionary d;
    // One template of 256 bins for each of 84 notes, stored note after note: bin l of a note is at
    // l + 256 * note.
    std::vector<float> templates (256 * 84, 0.0f);
    dictionaryMatrix (templates.data(), 0.7f);
    const std::vector<float> window = smoothingWindow();

    // Loud, unwhitened spectra make some frames' matches extreme.
    std::mt19937 random (4);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<std::vector<float>> frames (300, std::vector<float> (256, 0.0f));
    for (size_t f = 0; f < frames.size(); ++f)
        for (int k = 0; k < 3; ++k)
        {
            const int note = 20 + (int) (unit (random) * 40.0f);
            // Frames 49, 99, 149, 199, 249 and 299 are the loud ones, three in either half of the
            // song, so the extreme values are not all gathered in one place.
            const float loudness = f % 50 == 49 ? 500.0f : unit (random);
            for (int l = 0; l < 256; ++l)
                frames[f][(size_t) l] += loudness * templates[(size_t) (l + 256 * note)];
        }
    // Pointers into frames, which must not grow or be destroyed while they are in use.
    std::vector<const std::vector<float>*> spectra;
    for (const auto& frame : frames)
        spectra.push_back (&frame);

    FrameAnalysisSettings settings;
    settings.whitening = 0.0f;
    // The settings hold addresses as well: templates, window and d have to outlive both calls.
    settings.noteTemplates = &templates;
    settings.smoothingWindow = &window;
    settings.chordProfiles = &d.profiles;

    std::ostringstream alone, shared;
    const Matrix one = frameSaliences (spectra, settings, 1, alone);
    const Matrix two = frameSaliences (spectra, settings, 2, shared);
    // Exact, so neither the order in which threads finish nor the way the frames are shared out
    // may touch a result.
    EXPECT_EQ (one, two);
    EXPECT_EQ (alone.str(), shared.str());
    // The warning names the first frame's extreme value, once.
    const std::string text = alone.str();
    // Six loud frames and still one line: later extreme values stay unreported, whichever thread
    // comes upon them first.
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ (text.rfind ("WARNING: interim chroma contains extreme chord value ", 0), 0u);
}
