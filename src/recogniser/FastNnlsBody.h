// The solver of RowMajorNnls, compiled once per vector width: the including
// file defines NNLS_VARIANT (the namespace) and NNLS_LANE_BYTES (16 or 32).
// Every lane of a vector operation does exactly the scalar operation on its
// column, so all widths give the same results.

#include "recogniser/FastNnls.h"
#include "recogniser/NnlsSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Recogniser
{
namespace NNLS_VARIANT
{
namespace
{
typedef float Lanes __attribute__ ((vector_size (NNLS_LANE_BYTES)));
typedef std::int32_t Mask __attribute__ ((vector_size (NNLS_LANE_BYTES)));
constexpr int lanes = NNLS_LANE_BYTES / 4;

// Column groups kept in registers at once: sixteen registers' worth.
constexpr int widestAccumulate = 32 / lanes;
constexpr int widestUpdate = 24 / lanes;

Lanes load (const float* p)
{
    Lanes v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

void store (float* p, Lanes v)
{
    std::memcpy (p, &v, sizeof v);
}

// Runs job.run<k> () with k = min (blocks, Max): the remainder after the
// full-width passes, a partial group counting as a whole one.
template <int Max, typename Job>
void runBlocks (int blocks, const Job& job)
{
    if constexpr (Max > 0)
    {
        if (blocks >= Max)
            job.template run<Max>();
        else
            runBlocks<Max - 1> (blocks, job);
    }
}

// sums[c] += a(i, c) * u[i] for rows i = first .. last (0-based) and the
// `Blocks` groups of columns from c0. The running sums stay in registers
// across the rows; each column's sum is still formed row by row.
template <int Blocks>
void accumulateBlock (float* sums, const float* a, int lda, int c0, int first, int last, const float* u)
{
    Lanes acc[Blocks];
    for (int k = 0; k < Blocks; ++k)
        acc[k] = load (sums + c0 + lanes * k);
    for (int i = first; i <= last; ++i)
    {
        const float* row = a + (long) i * lda + c0;
        const Lanes ui = Lanes {} + u[i];
        for (int k = 0; k < Blocks; ++k)
            acc[k] += load (row + lanes * k) * ui;
    }
    for (int k = 0; k < Blocks; ++k)
        store (sums + c0 + lanes * k, acc[k]);
}

struct Accumulate
{
    float* sums;
    const float* a;
    int lda, c0, first, last;
    const float* u;

    template <int Blocks>
    void run() const { accumulateBlock<Blocks> (sums, a, lda, c0, first, last, u); }
};

// The same for the columns c0 .. c1 - 1, rounded up to whole groups.
void accumulateRows (float* sums, const float* a, int lda, int c0, int c1, int first, int last, const float* u)
{
    for (; c0 + widestAccumulate * lanes <= c1; c0 += widestAccumulate * lanes)
        accumulateBlock<widestAccumulate> (sums, a, lda, c0, first, last, u);
    runBlocks<widestAccumulate> ((c1 - c0 + lanes - 1) / lanes, Accumulate { sums, a, lda, c0, first, last, u });
}

// row[c] += factors[c] * u for the selected columns c0 .. c1 - 1.
void updateRow (float* __restrict row, const float* __restrict factors, const std::int32_t* __restrict selected,
                float u, int c0, int c1)
{
    for (int c = c0; c < c1; ++c)
    {
        const float updated = row[c] + factors[c] * u;
        row[c] = selected[c] ? updated : row[c];
    }
}

// For rows first .. last (0-based) and the `Blocks` groups of columns from
// c0: row[c] += factors[c] * u[i] where selected, then sums[c] += row[c] *
// v[i] with the updated value. One pass over the rows does both the
// transformation of the columns and the next dual vector.
template <int Blocks>
void updateAndAccumulateBlock (float* a, int lda, int c0, int first, int last, const float* factors,
                               const std::int32_t* selected, const float* u, const float* v, float* sums)
{
    Lanes acc[Blocks];
    Lanes f[Blocks];
    Mask keep[Blocks];
    for (int k = 0; k < Blocks; ++k)
    {
        acc[k] = load (sums + c0 + lanes * k);
        f[k] = load (factors + c0 + lanes * k);
        Mask chosen;
        std::memcpy (&chosen, selected + c0 + lanes * k, sizeof chosen);
        keep[k] = chosen != 0;
    }
    for (int i = first; i <= last; ++i)
    {
        float* row = a + (long) i * lda + c0;
        const Lanes ui = Lanes {} + u[i];
        const Lanes vi = Lanes {} + v[i];
        for (int k = 0; k < Blocks; ++k)
        {
            const Lanes old = load (row + lanes * k);
            const Lanes updated = old + f[k] * ui;
            const Lanes value = keep[k] ? updated : old;
            store (row + lanes * k, value);
            acc[k] += value * vi;
        }
    }
    for (int k = 0; k < Blocks; ++k)
        store (sums + c0 + lanes * k, acc[k]);
}

struct UpdateAndAccumulate
{
    float* a;
    int lda, c0, first, last;
    const float* factors;
    const std::int32_t* selected;
    const float* u;
    const float* v;
    float* sums;

    template <int Blocks>
    void run() const { updateAndAccumulateBlock<Blocks> (a, lda, c0, first, last, factors, selected, u, v, sums); }
};

void updateAndAccumulateRows (float* a, int lda, int c0, int c1, int first, int last, const float* factors,
                              const std::int32_t* selected, const float* u, const float* v, float* sums)
{
    for (; c0 + widestUpdate * lanes <= c1; c0 += widestUpdate * lanes)
        updateAndAccumulateBlock<widestUpdate> (a, lda, c0, first, last, factors, selected, u, v, sums);
    runBlocks<widestUpdate> ((c1 - c0 + lanes - 1) / lanes,
                                 UpdateAndAccumulate { a, lda, c0, first, last, factors, selected, u, v, sums });
}

// The matrix with its columns in physical order; `position` and `logical`
// map between logical columns and where they are stored.
struct ColumnStore
{
    float* a;
    int lda;
    int rows;
    std::vector<int>* position;
    std::vector<int>* logical;

    void remap (int first, int second) const
    {
        std::swap ((*logical)[(size_t) first], (*logical)[(size_t) second]);
        (*position)[(size_t) (*logical)[(size_t) first]] = first;
        (*position)[(size_t) (*logical)[(size_t) second]] = second;
    }

    void swap (int first, int second) const
    {
        if (first == second)
            return;
        for (int i = 0; i < rows; ++i)
            std::swap (a[(long) i * lda + first], a[(long) i * lda + second]);
        remap (first, second);
    }

    // Swaps the columns and clears rows keptRows .. of the one arriving at
    // `to`.
    void admit (int from, int to, int keptRows) const
    {
        for (int i = 0; i < rows; ++i)
        {
            float* row = a + (long) i * lda;
            const float displaced = row[to];
            row[to] = i < keptRows ? row[from] : 0.0f;
            if (from != to)
                row[from] = displaced;
        }
        remap (from, to);
    }
};
} // namespace

void solve (NnlsWorkspace& work, float* a, int lda, int m, int n, float* b, float* x, float* rnorm,
            float* w, float* zz, int* index, int* mode)
{
    *mode = 1;
    if (m <= 0 || n <= 0)
    {
        *mode = 2;
        return;
    }

    std::vector<int>& position = work.position;
    std::vector<int>& logical = work.logical;
    std::vector<float>& sums = work.sums;
    std::vector<float>& dual = work.dual;
    std::vector<float>& factors = work.factors;
    std::vector<std::int32_t>& selected = work.selected;
    std::vector<float>& candidate = work.candidate;
    position.resize ((size_t) n);
    logical.resize ((size_t) n);
    for (int j = 0; j < n; ++j)
        position[(size_t) j] = logical[(size_t) j] = j;
    sums.assign ((size_t) lda, 0.0f);
    dual.assign ((size_t) lda, 0.0f);
    factors.assign ((size_t) lda, 0.0f);
    selected.assign ((size_t) lda, 0);
    candidate.assign ((size_t) m, 0.0f);
    const ColumnStore store { a, lda, m, &position, &logical };

    // The indices follow the direct form, 1-based; A maps a logical column to
    // where it is stored now.
    auto A = [a, lda, &position] (int i, int j) -> float& { return a[(long) (i - 1) * lda + position[(size_t) (j - 1)]]; };
    auto row = [a, lda] (int i) { return a + (long) (i - 1) * lda; };
    auto B = [b] (int i) -> float& { return b[i - 1]; };
    auto X = [x] (int i) -> float& { return x[i - 1]; };
    auto W = [w] (int i) -> float& { return w[i - 1]; };
    auto ZZ = [zz] (int i) -> float& { return zz[i - 1]; };
    auto INDEX = [index] (int i) -> int& { return index[i - 1]; };

    const float factor = 0.01f;

    int iter = 0;
    const int itmax = 3 * n;
    for (int i = 1; i <= n; ++i)
    {
        X (i) = 0.0f;
        INDEX (i) = i;
    }

    int iz2 = n;
    int iz1 = 1;
    int nsetp = 0;
    int npp1 = 1;
    int jj = 0;
    float up = 0.0f;
    float dummy = 0.0f;
    bool dualReady = false;

    auto solveTriangular = [&]
    {
        for (int l = 1; l <= nsetp; ++l)
        {
            const int ip = nsetp + 1 - l;
            if (l != 1)
                for (int ii = 1; ii <= ip; ++ii)
                    ZZ (ii) -= A (ii, jj) * ZZ (ip + 1);
            jj = INDEX (ip);
            ZZ (ip) /= A (ip, jj);
        }
    };

    // Physically, the positive set occupies columns 0 .. nsetp - 1 and the
    // zero set nsetp .. n - 1.
    for (;;)
    {
        if (iz1 > iz2 || nsetp >= m)
            break;

        // Dual vector of the zero set, unless the last transformation of
        // the zero set already formed it.
        if (! dualReady)
        {
            std::fill (dual.begin(), dual.end(), 0.0f);
            accumulateRows (dual.data(), a, lda, nsetp, n, npp1 - 1, m - 1, b);
        }
        for (int p = nsetp; p < n; ++p)
            W (logical[(size_t) p] + 1) = dual[(size_t) p];
        dualReady = false;

        int iz = 0;
        int j = 0;
        bool accepted = false;
        for (;;)
        {
            float wmax = 0.0f;
            int izmax = 0;
            for (int i = iz1; i <= iz2; ++i)
            {
                const int k = INDEX (i);
                if (W (k) > wmax)
                {
                    wmax = W (k);
                    izmax = i;
                }
            }
            if (wmax <= 0.0f)
                break;

            iz = izmax;
            j = INDEX (iz);

            // Work on a contiguous copy of the candidate column; only its
            // pivot element changes, and only an accepted column keeps it.
            for (int l = 1; l <= m; ++l)
                candidate[(size_t) (l - 1)] = A (l, j);
            h12 (1, npp1, npp1 + 1, m, candidate.data(), 1, &up, &dummy, 1, 1, 0);
            float unorm = 0.0f;
            for (int l = 0; l < nsetp; ++l)
                unorm += candidate[(size_t) l] * candidate[(size_t) l];
            unorm = std::sqrt (unorm);

            const float diagonal = candidate[(size_t) (npp1 - 1)];
            const float grown = unorm + std::abs (diagonal) * factor;
            if (grown - unorm > 0.0f)
            {
                for (int l = 1; l <= m; ++l)
                    ZZ (l) = B (l);
                h12 (2, npp1, npp1 + 1, m, candidate.data(), 1, &up, zz, 1, 1, 1);
                const float ztest = ZZ (npp1) / diagonal;
                if (ztest > 0.0f)
                {
                    A (npp1, j) = diagonal;
                    accepted = true;
                    break;
                }
            }

            W (j) = 0.0f;
        }
        if (! accepted)
            break;

        for (int l = 1; l <= m; ++l)
            B (l) = ZZ (l);
        INDEX (iz) = INDEX (iz1);
        INDEX (iz1) = j;
        ++iz1;
        // Column j moves to the end of the positive set's block and, below
        // its new diagonal element, becomes zero.
        store.admit (position[(size_t) (j - 1)], nsetp, npp1);
        nsetp = npp1;
        ++npp1;

        // The new column's Householder transformation applied to every
        // column still in the zero set, as h12 (2, nsetp, npp1, m, ...) does
        // one column at a time, with the same guards.
        const float pivot = A (nsetp, j);
        const float product = up * pivot;
        if (iz1 <= iz2 && npp1 <= m && ! (std::abs (pivot) <= 0.0f) && ! (product >= 0.0f))
        {
            const float bInverse = 1.0f / product;
            const float* pivotRow = row (nsetp);
            for (int p = nsetp; p < lda; ++p)
                sums[(size_t) p] = pivotRow[p] * up;
            // Below the diagonal the copy still holds column j as it was.
            const float* pivotColumn = candidate.data();
            accumulateRows (sums.data(), a, lda, nsetp, n, npp1 - 1, m - 1, pivotColumn);
            for (int p = nsetp; p < n; ++p)
            {
                // A zero sum leaves its column untouched, as in h12.
                selected[(size_t) p] = sums[(size_t) p] != 0.0f ? 1 : 0;
                factors[(size_t) p] = sums[(size_t) p] * bInverse;
            }
            updateRow (row (nsetp), factors.data(), selected.data(), up, nsetp, n);
            // The rows below the pivot are transformed and, as b is already
            // transformed too, give the next dual vector on the way; it
            // stays valid unless a column leaves the positive set first.
            std::fill (dual.begin(), dual.end(), 0.0f);
            updateAndAccumulateRows (a, lda, nsetp, n, npp1 - 1, m - 1, factors.data(), selected.data(),
                                     pivotColumn, b, dual.data());
            dualReady = true;
        }
        W (j) = 0.0f;

        solveTriangular();

        bool limitReached = false;
        for (;;)
        {
            ++iter;
            if (iter > itmax)
            {
                *mode = 3;
                limitReached = true;
                break;
            }

            float alpha = 2.0f;
            for (int ip = 1; ip <= nsetp; ++ip)
            {
                const int l = INDEX (ip);
                if (ZZ (ip) <= 0.0f)
                {
                    const float t = -X (l) / (ZZ (ip) - X (l));
                    if (alpha > t)
                    {
                        alpha = t;
                        jj = ip;
                    }
                }
            }
            if (alpha == 2.0f)
                break;

            for (int ip = 1; ip <= nsetp; ++ip)
            {
                const int l = INDEX (ip);
                X (l) = X (l) + alpha * (ZZ (ip) - X (l));
            }

            dualReady = false;
            int i = INDEX (jj);
            for (;;)
            {
                X (i) = 0.0f;
                if (jj != nsetp)
                {
                    ++jj;
                    for (int k = jj; k <= nsetp; ++k)
                    {
                        const int ii = INDEX (k);
                        INDEX (k - 1) = ii;
                        float cc = 0.0f;
                        float ss = 0.0f;
                        g1 (A (k - 1, ii), A (k, ii), &cc, &ss, &A (k - 1, ii));
                        A (k, ii) = 0.0f;
                        float* upper = row (k - 1);
                        float* lower = row (k);
                        const int skip = position[(size_t) (ii - 1)];
                        for (int p = 0; p < n; ++p)
                        {
                            if (p == skip)
                                continue;
                            const float temp = upper[p];
                            upper[p] = cc * temp + ss * lower[p];
                            lower[p] = -ss * temp + cc * lower[p];
                        }
                        const float temp = B (k - 1);
                        B (k - 1) = cc * temp + ss * B (k);
                        B (k) = -ss * temp + cc * B (k);
                    }
                }
                npp1 = nsetp;
                --nsetp;
                --iz1;
                INDEX (iz1) = i;
                store.swap (position[(size_t) (i - 1)], nsetp);

                bool another = false;
                for (jj = 1; jj <= nsetp; ++jj)
                {
                    i = INDEX (jj);
                    if (X (i) <= 0.0f)
                    {
                        another = true;
                        break;
                    }
                }
                if (! another)
                    break;
            }

            for (int l = 1; l <= m; ++l)
                ZZ (l) = B (l);
            solveTriangular();
        }
        if (limitReached)
            break;

        for (int ip = 1; ip <= nsetp; ++ip)
            X (INDEX (ip)) = ZZ (ip);
    }

    float sm = 0.0f;
    if (npp1 <= m)
    {
        for (int i = npp1; i <= m; ++i)
            sm += B (i) * B (i);
    }
    else
    {
        for (int k = 1; k <= n; ++k)
            W (k) = 0.0f;
    }
    *rnorm = std::sqrt (sm);

}
} // namespace NNLS_VARIANT
} // namespace Recogniser
