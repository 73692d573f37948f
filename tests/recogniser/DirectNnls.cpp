#include "DirectNnls.h"
#include "recogniser/NnlsSteps.h"

#include <cmath>

namespace Recogniser
{
int nnls (float* a, int mda, int m, int n, float* b, float* x, float* rnorm,
          float* w, float* zz, int* index, int* mode)
{
    auto A = [a, mda] (int i, int j) -> float& { return a[(i - 1) + (long) (j - 1) * mda]; };
    auto B = [b] (int i) -> float& { return b[i - 1]; };
    auto X = [x] (int i) -> float& { return x[i - 1]; };
    auto W = [w] (int i) -> float& { return w[i - 1]; };
    auto ZZ = [zz] (int i) -> float& { return zz[i - 1]; };
    auto INDEX = [index] (int i) -> int& { return index[i - 1]; };

    // A column joins the solution only if it adds at least this fraction of
    // its size beyond the columns already there.
    const float factor = 0.01f;

    *mode = 1;
    if (m <= 0 || n <= 0)
    {
        *mode = 2;
        return 0;
    }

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

    // Solves the triangular system of the positive set into zz.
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

    for (;;)
    {
        // Done when every column is in the positive set or m columns have
        // been triangularised.
        if (iz1 > iz2 || nsetp >= m)
            break;

        // Dual (negative gradient) vector.
        for (int iz = iz1; iz <= iz2; ++iz)
        {
            const int j = INDEX (iz);
            float sm = 0.0f;
            for (int l = npp1; l <= m; ++l)
                sm += A (l, j) * B (l);
            W (j) = sm;
        }

        // Pick the most promising column that is independent enough and
        // would enter with a positive coefficient.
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
                break; // Kuhn-Tucker conditions hold

            iz = izmax;
            j = INDEX (iz);

            const float asave = A (npp1, j);
            h12 (1, npp1, npp1 + 1, m, &A (1, j), 1, &up, &dummy, 1, 1, 0);
            float unorm = 0.0f;
            for (int l = 1; l <= nsetp; ++l)
                unorm += A (l, j) * A (l, j);
            unorm = std::sqrt (unorm);

            const float grown = unorm + std::abs (A (npp1, j)) * factor;
            if (grown - unorm > 0.0f)
            {
                for (int l = 1; l <= m; ++l)
                    ZZ (l) = B (l);
                h12 (2, npp1, npp1 + 1, m, &A (1, j), 1, &up, zz, 1, 1, 1);
                const float ztest = ZZ (npp1) / A (npp1, j);
                if (ztest > 0.0f)
                {
                    accepted = true;
                    break;
                }
            }

            A (npp1, j) = asave;
            W (j) = 0.0f;
        }
        if (! accepted)
            break;

        // Move column j from the zero set to the positive set.
        for (int l = 1; l <= m; ++l)
            B (l) = ZZ (l);
        INDEX (iz) = INDEX (iz1);
        INDEX (iz1) = j;
        ++iz1;
        nsetp = npp1;
        ++npp1;

        for (int jz = iz1; jz <= iz2; ++jz)
        {
            jj = INDEX (jz);
            h12 (2, nsetp, npp1, m, &A (1, j), 1, &up, &A (1, jj), 1, mda, 1);
        }
        if (nsetp != m)
            for (int l = npp1; l <= m; ++l)
                A (l, j) = 0.0f;
        W (j) = 0.0f;

        solveTriangular();

        // Step back towards the last feasible point while a coefficient of
        // the positive set is not positive.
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

            float alpha = 2.0f; // 2 marks that no step back is needed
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

            int i = INDEX (jj);
            for (;;)
            {
                // Move coefficient i back to the zero set and restore the
                // triangular form with Givens rotations.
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
                        for (int l = 1; l <= n; ++l)
                        {
                            if (l == ii)
                                continue;
                            const float temp = A (k - 1, l);
                            A (k - 1, l) = cc * temp + ss * A (k, l);
                            A (k, l) = -ss * temp + cc * A (k, l);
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

                // Round-off can leave further coefficients at or below zero;
                // they leave the set the same way.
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
    return 0;
}
} // namespace Recogniser
