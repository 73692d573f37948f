/*
 * Checks the table of chords that the recogniser scores against: 217 entries, numbered 12 * type +
 * root with roots counted up from A, and the no-chord entry "N" last at 216. A single call to
 * chordDictionary returns the labels and fills the profiles and note lists, so one index must mean
 * the same chord in all three. The tests build their own tables and compare them with values
 * written out here, which makes a reordering of the chord types show up.
 */
#include "recogniser/ChordDictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace Recogniser;

namespace
{
struct Dictionary
{
    std::vector<std::string> labels;
    std::vector<float> profiles;
    std::vector<std::vector<int>> notes;

    explicit Dictionary (float boostN = 0.1f, float harte = 0.0f)
    {
        labels = chordDictionary (&profiles, &notes, boostN, harte);
    }

    // Profiles lie end to end, 24 values a chord: 0 to 11 form the bass half and 12 to 23 the
    // treble half, both in semitones above A. The treble C of chord 3 is therefore profiles[24 * 3
    // + 12 + 3].
    float profile (int chord, int value) const { return profiles[(size_t) (24 * chord + value)]; }
};

const char* const plainLabels =
    "A Bb B C C# D Eb E F F# G Ab A Bb B C C# D Eb E F F# G Ab Am Bbm Bm Cm C#m Dm Ebm Em Fm F#m Gm Abm "
    "Am Bbm Bm Cm C#m Dm Ebm Em Fm F#m Gm Abm Am7b5/G Bbm7b5/Ab Bm7b5/A Cm7b5/Bb C#m7b5/B Dm7b5/C Ebm7b5/Db "
    "Em7b5/D Fm7b5/Eb F#m7b5/E Gm7b5/F Abm7b5/Gb Am7b5 Bbm7b5 Bm7b5 Cm7b5 C#m7b5 Dm7b5 Ebm7b5 Em7b5 Fm7b5 "
    "F#m7b5 Gm7b5 Abm7b5 A6 Bb6 B6 C6 C#6 D6 Eb6 E6 F6 F#6 G6 Ab6 A7 Bb7 B7 C7 C#7 D7 Eb7 E7 F7 F#7 G7 Ab7 "
    "Amaj7 Bbmaj7 Bmaj7 Cmaj7 C#maj7 Dmaj7 Ebmaj7 Emaj7 Fmaj7 F#maj7 Gmaj7 Abmaj7 Am7 Bbm7 Bm7 Cm7 C#m7 Dm7 "
    "Ebm7 Em7 Fm7 F#m7 Gm7 Abm7 Am6 Bbm6 Bm6 Cm6 C#m6 Dm6 Ebm6 Em6 Fm6 F#m6 Gm6 Abm6 A/C# Bb/D B/D# C/E "
    "C#/E# D/F# Eb/G E/G# F/A F#/A# G/B Ab/C A/E Bb/F B/F# C/G C#/G# D/A Eb/Bb E/B F/C F#/C# G/D Ab/Eb Adim "
    "Bbdim Bdim Cdim C#dim Ddim Ebdim Edim Fdim F#dim Gdim Abdim Aaug Bbaug Baug Caug C#aug Daug Ebaug Eaug "
    "Faug F#aug Gaug Abaug A/B Bb/C B/C# C/D C#/D# D/E Eb/F E/F# F/G F#/G# G/A Ab/Bb A/G Bb/Ab B/A C/Bb C#/B "
    "D/C Eb/Db E/D F/Eb F#/E G/F Ab/Gb A7/C# Bb7/D B7/D# C7/E C#7/E# D7/F# Eb7/G E7/G# F7/A F#7/A# G7/B Ab7/C N";

std::vector<std::string> words (const std::string& text)
{
    std::istringstream in (text);
    std::vector<std::string> result;
    for (std::string w; in >> w;)
        result.push_back (w);
    return result;
}

float rms (const Dictionary& d, int chord)
{
    float sum = 0.0f;
    for (int k = 0; k < 24; ++k)
        sum += d.profile (chord, k) * d.profile (chord, k);
    return std::sqrt (sum / 24.0f);
}
} // namespace

TEST (ChordDictionary, plainLabelsInIndexOrder)
{
    const Dictionary d;
    EXPECT_EQ (d.labels, words (plainLabels));
    EXPECT_EQ (d.profiles.size(), 217u * 24u);
    EXPECT_EQ (d.notes.size(), 217u);
}

TEST (ChordDictionary, harteLabels)
{
    const Dictionary harte (0.1f, 1.0f);
    const std::vector<std::string> expected = words ("A A A:min A:min A:hdim7/b7 A:hdim7 A:maj6 A:7 A:maj7 A:min7 "
                                                     "A:min6 A/3 A/5 A:dim A:aug A/2 A/b7 A:7/3");
    // Steps of 12 stay on root A and walk through the 18 chord types. The checks after the loop
    // use root 3, C, to show that slash names are intervals from the root: A/C# and C/E both end
    // in /3.
    for (int t = 0; t < 18; ++t)
        EXPECT_EQ (harte.labels[(size_t) (12 * t)], expected[(size_t) t]) << t;
    EXPECT_EQ (harte.labels[2 * 12 + 3], "C:min");
    EXPECT_EQ (harte.labels[11 * 12 + 3], "C/3");
    EXPECT_EQ (harte.labels[17 * 12 + 3], "C:7/3");
    EXPECT_EQ (harte.labels[4 * 12 + 3], "C:hdim7/b7");
    EXPECT_EQ (harte.labels[216], "N");

    // A value between the steps: plain suffixes with Harte slash names.
    const Dictionary mixed (0.1f, 0.5f);
    EXPECT_EQ (mixed.labels[11 * 12 + 3], "C/3");
    EXPECT_EQ (mixed.labels[2 * 12 + 3], "Cm");
    EXPECT_EQ (mixed.labels[4 * 12 + 3], "Cm7b5/b7");
}

TEST (ChordDictionary, profilesHaveUnitRootMeanSquare)
{
    const Dictionary d;
    // A with its root in the bass: rho 0.433013.
    EXPECT_NEAR (d.profile (0, 0), 2.3094f, 1e-4f);
    EXPECT_NEAR (d.profile (0, 4), 1.1547f, 1e-4f);
    EXPECT_NEAR (d.profile (0, 7), 1.1547f, 1e-4f);
    EXPECT_EQ (d.profile (0, 1), 0.0f);
    for (int k : { 12, 16, 19 })
        EXPECT_NEAR (d.profile (0, k), 2.3094f, 1e-4f);
    // A without bass information: rho 0.395285.
    EXPECT_NEAR (d.profile (12, 0), 1.2649f, 1e-4f);
    EXPECT_NEAR (d.profile (12, 12), 2.5298f, 1e-4f);

    // Am7b5/G: G in the bass, the other three notes half there.
    const float g = d.profile (48, 10);
    EXPECT_GT (g, 0.0f);
    for (int k : { 0, 3, 6 })
        EXPECT_FLOAT_EQ (d.profile (48, k), 0.5f * g) << k;
    for (int k : { 12, 15, 18, 22 })
        EXPECT_FLOAT_EQ (d.profile (48, k), g) << k;
    EXPECT_EQ (d.profile (48, 1), 0.0f);

    // "N" at 216 is left out, since its boost moves it away from 1.
    for (int chord = 0; chord < 216; ++chord)
        ASSERT_NEAR (rms (d, chord), 1.0f, 1e-6f) << chord;
}

TEST (ChordDictionary, noChordProfileIsBoosted)
{
    const Dictionary boosted (0.1f);
    // Unboosted, 0.5 in the bass half and 1 in the treble half have a root mean square of sqrt (15
    // / 24) = 0.790569, and 0.5 / 0.790569 * 1.1 = 0.6957.
    EXPECT_NEAR (boosted.profile (216, 0), 0.6957f, 1e-4f);
    EXPECT_NEAR (boosted.profile (216, 23), 1.3914f, 1e-4f);
    EXPECT_NEAR (rms (boosted, 216), 1.1f, 1e-6f);

    const Dictionary plain (0.0f);
    EXPECT_NEAR (rms (plain, 216), 1.0f, 1e-6f);
    EXPECT_EQ (plain.profile (3, 5), boosted.profile (3, 5)); // only "N" changes
}

TEST (ChordDictionary, noteLists)
{
    const Dictionary d;
    struct Case { int chord; std::vector<int> notes; };
    // The order of the notes counts in the comparison. Chord 132 is type 11 on A and 204 is type
    // 17 on A; "N" needs an empty list so that it sounds nothing.
    const Case cases[] = {
        { 0, { 45, 45, 69, 73, 64 } },      // A, root in the bass (twice)
        { 12, { 45, 69, 73, 64 } },         // A without bass
        { 132, { 49, 69, 73, 64 } },        // A/C#
        { 204, { 49, 69, 73, 64, 67 } },    // A7/C#
        { 3, { 48, 48, 72, 64, 67 } },      // C
        { 216, {} },                        // N
    };
    for (const Case& c : cases)
        EXPECT_EQ (d.notes[(size_t) c.chord], c.notes) << d.labels[(size_t) c.chord];
}
