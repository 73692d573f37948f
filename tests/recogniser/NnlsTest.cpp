/*
 * Checks the direct non-negative least squares solver against known answers and the optimality
 * conditions, then holds the row-major solver to it. Problems are built column-major and copied
 * before solving, because the direct solver overwrites its matrix and right-hand side. The
 * comparison repeats for each vector width the machine offers, and fixed random seeds make a
 * failing trial repeatable.
 */
#include "DirectNnls.h"
#include "recogniser/FastNnls.h"
#include "recogniser/NnlsSteps.h"
#include "recogniser/NoteDictionary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Recogniser;

namespace
{
// Element (i, j), counted from zero, sits at a[i + j * m].
struct Problem
{
    int m = 0;
    int n = 0;
    std::vector<float> a; // column-major, leading dimension m
    std::vector<float> b;
};

struct Solution
{
    std::vector<float> x;
    float rnorm = 0.0f;
    int mode = 0;
};

// Takes the problem by value so that the caller's copy stays intact for checking the residual
// afterwards.
Solution solve (Problem p)
{
    Solution s;
    // At least one element is kept even for n = 0, so a test can still look at x[0].
    s.x.assign ((size_t) std::max (p.n, 1), -1.0f); // overwritten by the solver
    std::vector<float> w ((size_t) std::max (p.n, 1));
    std::vector<float> zz ((size_t) std::max (p.m, 1));
    std::vector<int> index ((size_t) std::max (p.n, 1));
    nnls (p.a.data(), p.m, p.m, p.n, p.b.data(), s.x.data(), &s.rnorm, w.data(), zz.data(), index.data(), &s.mode);
    return s;
}

// Sparse non-negative columns, like note templates, and a right-hand side
// that mixes a non-negative combination of them with noise.
Problem randomProblem (std::mt19937& random, int m, int n, float noise)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    Problem p { m, n, std::vector<float> ((size_t) (m * n), 0.0f), std::vector<float> ((size_t) m, 0.0f) };
    // About 70 percent of the entries end up as zero.
    for (auto& v : p.a)
        v = unit (random) < 0.3f ? unit (random) : 0.0f;
    // About half the coefficients are zero, which gives the solver columns it should leave out.
    for (int j = 0; j < n; ++j)
    {
        const float coefficient = unit (random) < 0.5f ? unit (random) : 0.0f;
        for (int i = 0; i < m; ++i)
            p.b[(size_t) i] += coefficient * p.a[(size_t) (i + j * m)];
    }
    // The noise is centred on zero: a level of 0.2 adds between -0.1 and 0.1, so b can turn
    // slightly negative.
    for (auto& v : p.b)
        v += noise * (unit (random) - 0.5f);
    return p;
}

// Gradient of the residual, A^T (b - A x), in double precision.
std::vector<double> dual (const Problem& p, const std::vector<float>& x)
{
    // Double precision keeps the rounding of this check well below the error of the float solution
    // it measures.
    std::vector<double> residual ((size_t) p.m);
    for (int i = 0; i < p.m; ++i)
    {
        residual[(size_t) i] = p.b[(size_t) i];
        for (int j = 0; j < p.n; ++j)
            residual[(size_t) i] -= (double) p.a[(size_t) (i + j * p.m)] * x[(size_t) j];
    }
    std::vector<double> w ((size_t) p.n, 0.0);
    for (int j = 0; j < p.n; ++j)
        for (int i = 0; i < p.m; ++i)
            w[(size_t) j] += (double) p.a[(size_t) (i + j * p.m)] * residual[(size_t) i];
    return w;
}
} // namespace

TEST (Nnls, emptyProblemsReportModeTwoAndDoNothing)
{
    for (auto [m, n] : { std::pair { 0, 3 }, std::pair { 3, 0 } })
    {
        Problem p { m, n, std::vector<float> (9, 1.0f), std::vector<float> (3, 1.0f) };
        const Solution s = solve (p);
        EXPECT_EQ (s.mode, 2);
        EXPECT_EQ (s.x[0], -1.0f); // untouched
    }
}

TEST (Nnls, recoversAnExactNonNegativeCombination)
{
    // Three columns; b = 2 a1 + 0 a2 + 0.5 a3, and a2 would need a negative
    // coefficient to help.
    Problem p { 4, 3, { 1, 0, 0, 1, /**/ 0, 1, 1, 0, /**/ 0, 0, 1, 1 }, {} };
    // Row by row: 2 * 1, 0, 0.5 * 1, and 2 * 1 + 0.5 * 1 = 2.5.
    p.b = { 2.0f, 0.0f, 0.5f, 2.5f };
    const Solution s = solve (p);
    EXPECT_EQ (s.mode, 1);
    EXPECT_NEAR (s.x[0], 2.0f, 1e-6f);
    // A column outside the positive set has exactly 0 as its coefficient, so no tolerance is
    // needed.
    EXPECT_EQ (s.x[1], 0.0f);
    EXPECT_NEAR (s.x[2], 0.5f, 1e-6f);
    EXPECT_NEAR (s.rnorm, 0.0f, 1e-6f);
}

TEST (Nnls, clipsAtZeroWhereTheUnconstrainedFitGoesNegative)
{
    // One column, b pointing the other way: the best non-negative x is 0.
    Problem p { 3, 1, { 1, 1, 1 }, { -1, -2, -3 } };
    // The gradient at x = 0 is -1 - 2 - 3 = -6, so the column never enters and the residual stays
    // b itself, with norm sqrt (1 + 4 + 9).
    const Solution s = solve (p);
    EXPECT_EQ (s.mode, 1);
    EXPECT_EQ (s.x[0], 0.0f);
    EXPECT_NEAR (s.rnorm, std::sqrt (14.0f), 1e-5f);
}

TEST (Nnls, randomProblemsMeetTheOptimalityConditions)
{
    std::mt19937 random (7);
    struct Shape { int m; int n; float noise; };
    // The last shape has more columns than rows, so at most 10 of its 25 coefficients can be
    // positive.
    for (const Shape shape : { Shape { 20, 8, 0.0f }, Shape { 60, 30, 0.2f }, Shape { 256, 84, 0.1f }, Shape { 10, 25, 0.3f } })
        for (int trial = 0; trial < 20; ++trial)
        {
            const Problem p = randomProblem (random, shape.m, shape.n, shape.noise);
            const Solution s = solve (p);
            ASSERT_EQ (s.mode, 1);
            const std::vector<double> w = dual (p, s.x);
            // The tolerance grows with the largest entry of b but never drops below 2e-3; a
            // largest entry of 4 allows 8e-3.
            double scale = 1.0;
            for (float v : p.b)
                scale = std::max (scale, (double) std::abs (v));
            for (int j = 0; j < p.n; ++j)
            {
                ASSERT_GE (s.x[(size_t) j], 0.0f);
                // Positive variables sit at a zero gradient; zero ones at a
                // gradient that does not ask for growth.
                if (s.x[(size_t) j] > 0.0f)
                    ASSERT_NEAR (w[(size_t) j], 0.0, 2e-3 * scale) << shape.m << "x" << shape.n << " #" << trial << " " << j;
                else
                    ASSERT_LE (w[(size_t) j], 2e-3 * scale) << shape.m << "x" << shape.n << " #" << trial << " " << j;
            }
        }
}

TEST (Nnls, householderAndGivensHelpers)
{
    float c = 0.0f, s = 0.0f, sig = 0.0f;
    g1 (3.0f, 4.0f, &c, &s, &sig);
    EXPECT_FLOAT_EQ (c, 0.6f);
    EXPECT_FLOAT_EQ (s, 0.8f);
    EXPECT_FLOAT_EQ (sig, 5.0f);
    // The first argument's sign goes into c, so sig stays positive: -0.8 * -4 + 0.6 * 3 = 5.
    g1 (-4.0f, 3.0f, &c, &s, &sig);
    EXPECT_FLOAT_EQ (c, -0.8f);
    EXPECT_FLOAT_EQ (s, 0.6f);
    EXPECT_FLOAT_EQ (sig, 5.0f);
    // A zero pair has no direction, so the rotation is fixed by convention instead of dividing by
    // a zero length.
    g1 (0.0f, 0.0f, &c, &s, &sig);
    EXPECT_EQ (c, 0.0f);
    EXPECT_EQ (s, 1.0f);
    EXPECT_EQ (sig, 0.0f);

    // The result has the size of the first argument and the sign of the second, where zero counts
    // as positive.
    EXPECT_EQ (d_sign (-2.0f, 0.0f), 2.0f);
    EXPECT_EQ (d_sign (2.0f, -1.0f), -2.0f);

    // Reflecting (3, 0, 4) onto its first axis: the vector becomes (-5, 0, 0)
    // and another vector keeps its length.
    float u[3] = { 3.0f, 0.0f, 4.0f };
    float up = 0.0f;
    float other[3] = { 1.0f, 2.0f, 2.0f };
    float self[3] = { 3.0f, 0.0f, 4.0f };
    // Mode 1 builds the reflection, leaves it in u and up, and applies it to other.
    h12 (1, 1, 2, 3, u, 1, &up, other, 1, 1, 1);
    EXPECT_FLOAT_EQ (u[0], -5.0f);
    EXPECT_NEAR (other[0] * other[0] + other[1] * other[1] + other[2] * other[2], 9.0f, 1e-5f);
    // Mode 2 reuses the reflection held in u and up, so it must follow the mode 1 call. As u no
    // longer holds the original vector, self supplies a fresh copy of it.
    h12 (2, 1, 2, 3, u, 1, &up, self, 1, 1, 1);
    EXPECT_FLOAT_EQ (self[0], -5.0f);
    EXPECT_NEAR (self[1], 0.0f, 1e-6f);
    EXPECT_NEAR (self[2], 0.0f, 1e-6f);
}

namespace
{
// The index is kept as well, so the solvers must also agree on the order in which columns were
// arranged.
struct Outcome
{
    std::vector<float> x, w, b;
    float rnorm = 0.0f;
    int mode = 0;
    std::vector<int> index;
};

// Both solvers on the same problem, the fast one on the row-major copy.
std::pair<Outcome, Outcome> solveBoth (const Problem& p, RowMajorNnls::Width width)
{
    Outcome direct, fast;
    // Both start from the same filler, so an element that only one solver writes shows up as a
    // difference.
    for (Outcome* o : { &direct, &fast })
    {
        o->x.assign ((size_t) p.n, -1.0f);
        o->w.assign ((size_t) p.n, -1.0f);
        o->b = p.b;
        o->index.assign ((size_t) p.n, -1);
    }
    std::vector<float> zz ((size_t) p.m);

    // The direct solver works on a copy because p.a is read again below for the row-major layout.
    Problem columnMajor = p;
    nnls (columnMajor.a.data(), p.m, p.m, p.n, direct.b.data(), direct.x.data(), &direct.rnorm, direct.w.data(),
          zz.data(), direct.index.data(), &direct.mode);

    // Rows may be wider than n; the extra elements stay 0. Element (i, j) moves from i + j * m to
    // i * lda + j.
    const int lda = RowMajorNnls::paddedWidth (p.n);
    std::vector<float> rowMajor ((size_t) (p.m * lda), 0.0f);
    for (int i = 0; i < p.m; ++i)
        for (int j = 0; j < p.n; ++j)
            rowMajor[(size_t) (i * lda + j)] = p.a[(size_t) (i + j * p.m)];
    RowMajorNnls solver (width);
    solver.solve (rowMajor.data(), lda, p.m, p.n, fast.b.data(), fast.x.data(), &fast.rnorm, fast.w.data(), zz.data(),
                  fast.index.data(), &fast.mode);
    return { direct, fast };
}

// A failed assertion returns from this function only, so the caller still goes on to its next
// width or trial.
void expectIdentical (const Problem& p, const std::string& what, RowMajorNnls::Width width)
{
    const auto [direct, fast] = solveBoth (p, width);
    // Compared as bit patterns: not even the sign of a zero may differ.
    auto bits = [] (const std::vector<float>& v)
    {
        // Float equality would treat 0 and -0 as equal and a NaN as different from itself; the
        // copied 32-bit patterns avoid both.
        std::vector<std::uint32_t> out (v.size());
        std::memcpy (out.data(), v.data(), v.size() * sizeof (float));
        return out;
    };
    ASSERT_EQ (bits (fast.x), bits (direct.x)) << what;
    ASSERT_EQ (bits (fast.w), bits (direct.w)) << what;
    ASSERT_EQ (bits (fast.b), bits (direct.b)) << what;
    ASSERT_EQ (fast.rnorm, direct.rnorm) << what;
    ASSERT_EQ (fast.mode, direct.mode) << what;
    ASSERT_EQ (fast.index, direct.index) << what;
}

// Every vector width this machine can run.
std::vector<RowMajorNnls::Width> widths()
{
    std::vector<RowMajorNnls::Width> result;
    // Availability is asked first because running AVX2 instructions on a processor without them
    // would crash the test.
    for (auto width : { RowMajorNnls::Width::portable, RowMajorNnls::Width::avx2 })
        if (RowMajorNnls::available (width))
            result.push_back (width);
    return result;
}

void expectIdentical (const Problem& p, const std::string& what)
{
    for (auto width : widths())
        expectIdentical (p, what + (width == RowMajorNnls::Width::avx2 ? " (avx2)" : " (portable)"), width);
}
} // namespace

TEST (Nnls, rowMajorSolverGivesIdenticalResultsOnRandomProblems)
{
    std::mt19937 random (3);
    struct Shape { int m; int n; float noise; };
    // Column counts on both sides of every vector and register-block width.
    for (const Shape shape : { Shape { 5, 3, 0.1f }, Shape { 20, 8, 0.0f }, Shape { 3, 18, 0.5f }, Shape { 60, 30, 0.2f },
                               Shape { 40, 33, 0.2f }, Shape { 256, 84, 0.1f }, Shape { 10, 25, 0.3f }, Shape { 256, 17, 0.5f } })
        for (int trial = 0; trial < 25; ++trial)
            expectIdentical (randomProblem (random, shape.m, shape.n, shape.noise),
                             std::to_string (shape.m) + "x" + std::to_string (shape.n) + " #" + std::to_string (trial));
}

TEST (Nnls, rowMajorSolverGivesIdenticalResultsOnNoteTemplateProblems)
{
    // Problems shaped like the engine's: note template columns against a
    // spectrum of a few notes, their harmonics and some noise.
    std::vector<float> templates (256 * 84, 0.0f);
    // The templates are read below as 84 columns of 256 values, one column per note.
    dictionaryMatrix (templates.data(), 0.7f);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> anyNote (0, 83);
    for (int trial = 0; trial < 150; ++trial)
    {
        std::vector<float> spectrum (256, 0.0f);
        // Between one and six notes are mixed; a note drawn twice simply adds up.
        for (int k = 0; k < 1 + trial % 6; ++k)
        {
            const int note = anyNote (random);
            const float strength = unit (random);
            for (int l = 0; l < 256; ++l)
                spectrum[(size_t) l] += strength * templates[(size_t) (l + 256 * note)];
        }
        // About half the bins are shifted by -0.06 to 0.14 and then clamped at 0, so the spectrum
        // never goes negative.
        for (auto& v : spectrum)
            v = unit (random) < 0.5f ? std::max (0.0f, v + 0.2f * (unit (random) - 0.3f)) : v;

        Problem p { 256, 0, {}, spectrum };
        // Only notes with energy in three neighbouring bins get a column, so n varies from trial
        // to trial. Note 0 looks at bins 2 to 4 and note 83 at bins 251 to 253, which stays inside
        // the 256.
        for (int note = 0; note < 84; ++note)
            if (spectrum[(size_t) (3 * note + 2)] + spectrum[(size_t) (3 * note + 3)] + spectrum[(size_t) (3 * note + 4)] > 0.0f)
            {
                // Appending whole columns keeps the matrix column-major while n grows with it.
                p.a.insert (p.a.end(), templates.begin() + 256 * note, templates.begin() + 256 * (note + 1));
                ++p.n;
            }
        expectIdentical (p, "trial " + std::to_string (trial));
    }
}
