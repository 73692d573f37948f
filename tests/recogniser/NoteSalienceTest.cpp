/*
 * Checks the way from a log-frequency spectrum of 256 bins to a chroma of 24 values: note
 * templates, whitening by running mean and deviation, and the mapping of notes to pitch classes.
 * The spectrum has three bins per semitone, and note n is centred on bin 3n + 3. In a chroma,
 * entries 0 to 11 are the bass and 12 to 23 the treble, both counted from A. Two tests compare the
 * engine with a plain reference written here and ask for exact equality, so reordering float sums
 * in the engine can make them fail.
 */
#include "DirectNnls.h"
#include "recogniser/Chroma.h"
#include "recogniser/LogFrequency.h"
#include "recogniser/NoteDictionary.h"
#include "recogniser/Whitening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

using namespace Recogniser;

namespace
{
// Returns 84 columns of 256 bins, laid end to end. s sets how fast harmonics fade: harmonic h
// weighs s to the power h - 1, so 1, s and s * s * s for the first, second and fourth.
std::vector<float> noteTemplates (float s = 0.7f)
{
    std::vector<float> templates (256 * 84, 0.0f);
    dictionaryMatrix (templates.data(), s);
    return templates;
}

float templateAt (const std::vector<float>& templates, int note, int bin)
{
    // A note's bins lie side by side: bin 252 of note 83 is element 252 + 256 * 83 = 21500.
    return templates[(size_t) (bin + 256 * note)];
}
} // namespace

TEST (NoteTemplates, topNoteHoldsOnlyItsFundamental)
{
    const std::vector<float> templates = noteTemplates();
    for (int bin = 0; bin < 256; ++bin)
    {
        // Note 83 is centred on 3 * 83 + 3 = 252. Its second harmonic would need bin 288, past the
        // last bin 255, so just the fundamental's bump remains.
        const float expected = bin == 252 ? 1.0f : (bin == 251 || bin == 253) ? 0.25f : 0.0f;
        EXPECT_NEAR (templateAt (templates, 83, bin), expected, 1e-6f) << bin;
    }
}

TEST (NoteTemplates, harmonicsDecayBySpectralShape)
{
    for (float s : { 0.5f, 0.7f, 0.9f })
    {
        const std::vector<float> templates = noteTemplates (s);
        EXPECT_FLOAT_EQ (templateAt (templates, 0, 3), 1.0f);
        // An octave is 12 semitones of three bins, so harmonics 2 and 4 lie exactly 36 and 72 bins
        // up and show their full weight.
        EXPECT_FLOAT_EQ (templateAt (templates, 0, 3 + 36), s);        // octave
        EXPECT_FLOAT_EQ (templateAt (templates, 0, 3 + 72), s * s * s); // two octaves
        // The third harmonic lies between bins; its bump is shared.
        const float third = 3 + 36 * std::log2 (3.0f);
        // 36 * log2 (3) is about 57.06, which puts the centre at 60.06. Bin 60 is the nearest and
        // must hold more than half of the full weight s * s.
        EXPECT_GT (templateAt (templates, 0, (int) std::round (third)), 0.5f * s * s);
    }
}

TEST (Whitening, smoothingWindowIsANormalisedHamming)
{
    const std::vector<float> w = smoothingWindow();
    ASSERT_EQ (w.size(), 19u);
    EXPECT_NEAR (std::accumulate (w.begin(), w.end(), 0.0), 1.0, 1e-6);
    // The raw window is 0.08 at its ends and 1 in the middle. Its 19 points add up to 0.54 * 19 -
    // 0.46 = 9.8, the divisor here.
    EXPECT_NEAR (w[0], 0.08 / 9.8, 1e-7);
    EXPECT_NEAR (w[9], 1.0 / 9.8, 1e-7);
    for (size_t i = 0; i < 19; ++i)
        EXPECT_EQ (w[i], w[18 - i]);
}

TEST (Whitening, convolutionIsCentredAndRepeatsTheNearestFullWindowAtTheEnds)
{
    std::vector<float> ramp (256);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;
    // A symmetric kernel that sums to 1 averages a ramp to the value at its centre, so output
    // misplaced by one bin would be off by 1.
    const std::vector<float> mean = SpecialConvolution (ramp, smoothingWindow());
    ASSERT_EQ (mean.size(), 256u);
    // The kernel reaches 9 bins to each side, so the first full window is centred on 9 and the
    // last on 255 - 9 = 246.
    for (int i = 9; i <= 246; ++i)
        EXPECT_NEAR (mean[(size_t) i], (float) i, 1e-3f) << i;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (mean[(size_t) i], mean[9]);
    for (int i = 247; i < 256; ++i)
        EXPECT_EQ (mean[(size_t) i], mean[246]);

    // An odd kernel of one point is the identity; a kernel that does not
    // fit gives zeros rather than reading outside the signal.
    EXPECT_EQ (SpecialConvolution (ramp, { 1.0f }), ramp);
    EXPECT_EQ (SpecialConvolution ({ 1.0f, 2.0f }, { 1.0f, 1.0f, 1.0f }), std::vector<float> (2, 0.0f));
}

TEST (Whitening, convolutionEqualsTheOutputByOutputSumExactly)
{
    // The sums as written down: one output at a time, kernel points in order.
    auto direct = [] (const std::vector<float>& x, const std::vector<float>& k)
    {
        const int length = (int) k.size();
        const int half = length / 2;
        std::vector<float> z (x.size(), 0.0f);
        // n is the newest sample under the kernel and the result goes to the middle one. With 19
        // points, n = 18 fills z[9] and n = 255 fills z[246].
        for (int n = length - 1; n < (int) x.size(); ++n)
        {
            float sum = 0.0f;
            // Float addition rounds at each step, so the order of j is part of the expected
            // result. Summing in another order could change the last bits.
            for (int j = 0; j < length; ++j)
                sum += x[(size_t) (n - j)] * k[(size_t) j];
            z[(size_t) (n - half)] = sum;
        }
        // The ends are filled after the main loop because they copy its first and last results.
        for (int n = 0; n < half; ++n)
            z[(size_t) n] = z[(size_t) half];
        for (int n = (int) x.size() - half; n < (int) x.size(); ++n)
            z[(size_t) n] = z[x.size() - (size_t) half - 1];
        return z;
    };
    std::mt19937 random (2);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int trial = 0; trial < 50; ++trial)
    {
        std::vector<float> x (256);
        for (auto& v : x)
            v = unit (random) < 0.3f ? 0.0f : unit (random) * 100.0f;
        // The smoothing window is symmetric and cannot show a kernel applied backwards; the
        // lopsided three-point one can.
        const std::vector<float> k = trial % 2 == 0 ? smoothingWindow() : std::vector<float> { 0.2f, 0.5f, 0.3f };
        EXPECT_EQ (SpecialConvolution (x, k), direct (x, k)) << trial;
    }
}

TEST (Whitening, peaksAboveTheRunningMeanSurviveAndTheRestIsCleared)
{
    std::vector<float> spectrum (256, 0.0f);
    spectrum[100] = 10.0f;
    std::vector<float> flat = spectrum;
    // whiten changes its argument in place, hence the two copies. With 1 as the last argument the
    // difference from the mean is also divided by the deviation; with 0 the mean is just
    // subtracted.
    EXPECT_EQ (whiten (spectrum, smoothingWindow(), 1.0f), 0);
    EXPECT_EQ (whiten (flat, smoothingWindow(), 0.0f), 0);

    const float mean = 10.0f / 9.8f; // the peak's own window weight
    EXPECT_NEAR (flat[100], 10.0f - mean, 1e-4f);
    EXPECT_GT (spectrum[100], 0.0f);
    EXPECT_LT (spectrum[100], flat[100]); // divided by a deviation above 1
    // Within nine bins of the peak the running mean is above the bin's own 0, so the difference is
    // negative and must be cleared to exactly 0.
    for (size_t i = 0; i < 256; ++i)
        if (i != 100)
        {
            EXPECT_EQ (spectrum[i], 0.0f) << i;
            EXPECT_EQ (flat[i], 0.0f) << i;
        }
}

TEST (Whitening, constantSpectrumWithoutDeviationPassesUnchanged)
{
    // For these levels the window's weights add up to the level exactly, so
    // the deviation is 0 everywhere and every bin keeps its value.
    for (float level : { 1.0f, 3.0f })
    {
        std::vector<float> spectrum (256, level);
        EXPECT_EQ (whiten (spectrum, smoothingWindow(), 1.0f), 0);
        EXPECT_EQ (spectrum, std::vector<float> (256, level)) << level;
    }
}

TEST (Chroma, silenceGivesZeroChroma)
{
    const std::vector<float> templates = noteTemplates();
    for (bool nnls : { true, false })
    {
        const Chroma chroma = chromaOf (std::vector<float> (256, 0.0f), templates, nnls);
        // NaN does not equal 0, so this also catches a 0 / 0 in either mapping.
        for (float c : chroma)
            EXPECT_EQ (c, 0.0f);
    }
}

TEST (Chroma, oneNoteLandsInItsPitchClassWeightedByRegister)
{
    const std::vector<float> templates = noteTemplates();
    struct Case { int note; float bass; float treble; };
    // Note 40 is C#4, too high for the bass; note 18 is D#2, the bass's peak.
    for (const Case c : { Case { 40, 0.0f, 0.996856f }, Case { 18, 0.999803f, 0.407044f }, Case { 0, 0.001769f, 0.00035f } })
    {
        std::vector<float> spectrum (256, 0.0f);
        // Sets the bump of the fundamental alone, bins 122 to 124 for note 40. Neighbouring notes
        // have other bins around their centres, so the rest of the chroma must be exactly 0.
        spectrum[(size_t) (3 * c.note + 2)] = 0.25f;
        spectrum[(size_t) (3 * c.note + 3)] = 1.0f;
        spectrum[(size_t) (3 * c.note + 4)] = 0.25f;
        const Chroma chroma = chromaOf (spectrum, templates, true);

        const int pitchClass = c.note % 12;
        const float treble = chroma[(size_t) (12 + pitchClass)];
        ASSERT_GT (treble, 0.0f) << c.note;
        // The template has harmonics that this spectrum lacks, so the activation falls short of 1.
        // It scales both registers alike and cancels in the ratio.
        EXPECT_NEAR (chroma[(size_t) pitchClass] / treble, c.bass / c.treble, 1e-5f) << c.note;
        for (int k = 0; k < 24; ++k)
            if (k != pitchClass && k != 12 + pitchClass)
                EXPECT_EQ (chroma[(size_t) k], 0.0f) << c.note << " " << k;
    }
}

TEST (Chroma, directMappingWeighsTheCentreBinFullyAndItsNeighboursHalf)
{
    const std::vector<float> templates = noteTemplates();
    const int note = 30; // D#3: in both registers
    struct Case { int bin; float weight; };
    for (const Case c : { Case { 3 * note + 3, 1.0f }, Case { 3 * note + 2, 0.5f }, Case { 3 * note + 4, 0.5f } })
    {
        std::vector<float> spectrum (256, 0.0f);
        spectrum[(size_t) c.bin] = 1.0f;
        const Chroma chroma = chromaOf (spectrum, templates, false);
        // Note 30 is centred on bin 93, with 92 and 94 as its neighbours. The bin holds 1, so the
        // chroma is the bin's weight times the register's window.
        EXPECT_FLOAT_EQ (chroma[(size_t) (note % 12)], c.weight * basswindow[note]) << c.bin;
        EXPECT_FLOAT_EQ (chroma[(size_t) (12 + note % 12)], c.weight * treblewindow[note]) << c.bin;
    }
}

TEST (Chroma, nnlsSeparatesAChordIntoItsNotes)
{
    // The templates of A2, C#4 and E4 added up: the activations come back,
    // the overlapping harmonics notwithstanding.
    const std::vector<float> templates = noteTemplates();
    // The third harmonic of A2 lies at 75 + 57.06 = 132.06, on top of bin 132, the fundamental of
    // E4. Reading the bins directly would credit E with energy that belongs to A.
    std::vector<float> spectrum (256, 0.0f);
    const int notes[] = { 24, 40, 43 };
    const float strength[] = { 2.0f, 1.0f, 0.5f };
    for (int k = 0; k < 3; ++k)
        for (int bin = 0; bin < 256; ++bin)
            spectrum[(size_t) bin] += strength[k] * templateAt (templates, notes[k], bin);

    const Chroma chroma = chromaOf (spectrum, templates, true);
    EXPECT_NEAR (chroma[0], 2.0f * basswindow[24], 1e-3f);                    // A in the bass
    EXPECT_NEAR (chroma[12 + 0], 2.0f * treblewindow[24], 1e-3f);             // A
    EXPECT_NEAR (chroma[12 + 4], 1.0f * treblewindow[40], 1e-3f);             // C#
    EXPECT_NEAR (chroma[12 + 7], 0.5f * treblewindow[43], 1e-3f);             // E
    for (int k : { 1, 2, 3, 5, 6, 8, 9, 10, 11 })
        EXPECT_NEAR (chroma[(size_t) (12 + k)], 0.0f, 1e-4f) << k;
}

namespace
{
// Chroma straight from the description: the column-major solver on the
// significant notes' templates.
Chroma referenceChroma (const std::vector<float>& b, const std::vector<float>& templates)
{
    // Must start at zero: notes an octave apart add to the same entry.
    Chroma chroma {};
    std::vector<int> notes;
    // A note is significant if the three bins around its centre hold energy. The triples do not
    // overlap: note 0 has bins 2 to 4, note 1 has 5 to 7.
    for (int p = 0; p < 84; ++p)
        if (b[(size_t) (3 * p + 2)] + b[(size_t) (3 * p + 3)] + b[(size_t) (3 * p + 4)] > 0.0f)
            notes.push_back (p);
    const int n = (int) notes.size();
    // Columns are packed without gaps, so column q belongs to notes[q] and not to note q. The loop
    // after the solver maps the activations back.
    std::vector<float> a;
    for (int p : notes)
        a.insert (a.end(), templates.begin() + 256 * p, templates.begin() + 256 * (p + 1));
    // The solver takes writable pointers, so it gets copies of the spectrum and templates. x and w
    // have room for 84 notes, zz for 256 rows.
    std::vector<float> rhs = b, x (84), w (84), zz (256);
    std::vector<int> index (84);
    float rnorm = 0.0f;
    int mode = 0;
    nnls (a.data(), 256, 256, n, rhs.data(), x.data(), &rnorm, w.data(), zz.data(), index.data(), &mode);
    for (int q = 0; q < n; ++q)
    {
        chroma[(size_t) (12 + notes[(size_t) q] % 12)] += x[(size_t) q] * treblewindow[notes[(size_t) q]];
        chroma[(size_t) (notes[(size_t) q] % 12)] += x[(size_t) q] * basswindow[notes[(size_t) q]];
    }
    return chroma;
}
} // namespace

TEST (Chroma, extractorMatchesTheDirectSolverExactly)
{
    // Whitened-looking spectra: sparse peaks of a few notes and their
    // harmonics, zero elsewhere; one extractor reused as the engine does.
    const std::vector<float> templates = noteTemplates();
    // Lives across the trials, so anything a spectrum leaves behind that alters the next result
    // shows up against the reference, which starts afresh.
    ChromaExtractor extractor (templates);
    std::mt19937 random (9);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial)
    {
        std::vector<float> spectrum (256, 0.0f);
        for (int k = 0; k < 1 + trial % 7; ++k)
        {
            // The remainder keeps the note in range should the product reach 84.
            const int note = (int) (unit (random) * 84.0f) % 84;
            // The factor is drawn anew for each bin, so the sum is not an exact mix of templates.
            for (int l = 0; l < 256; ++l)
                spectrum[(size_t) l] += unit (random) * templates[(size_t) (l + 256 * note)];
        }
        // Cutting at 0.05 leaves gaps of exact zeros, on which the choice of significant notes
        // depends.
        for (auto& v : spectrum)
            v = v > 0.05f ? v * (0.5f + unit (random)) : 0.0f;
        const Chroma expected = referenceChroma (spectrum, templates);
        const Chroma actual = extractor (spectrum, true);
        // Compares bits, which is stricter than ==: even 0 and -0 would differ.
        ASSERT_EQ (0, std::memcmp (actual.data(), expected.data(), sizeof (Chroma))) << trial;
    }
}
