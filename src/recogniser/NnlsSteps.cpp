/*
 * Supplies the orthogonal transformations with which an active-set least-squares solver brings
 * columns into triangular form and repairs that form. h12 builds or reapplies a Householder
 * reflection that clears many elements at once, while g1 finds the rotation that clears a single
 * one. Both work in place or through output pointers and hold no state, so the caller must keep u
 * and up between building a reflection and applying it again.
 */
#include "recogniser/NnlsSteps.h"

#include <cmath>

namespace Recogniser
{
float d_sign (float a, float b)
{
    const float magnitude = a >= 0.0f ? a : -a;
    return b >= 0.0f ? magnitude : -magnitude;
}

int g1 (float a, float b, float* cterm, float* sterm, float* sig)
{
    // Dividing by the larger magnitude keeps the ratio within 1, so its square cannot overflow.
    // For a = 3, b = 4 the second branch gives cterm 0.6, sterm 0.8 and sig 5.
    if (std::abs (a) > std::abs (b))
    {
        const float xr = b / a;
        const float yr = std::sqrt (1.0f + xr * xr);
        *cterm = d_sign (1.0f / yr, a);
        *sterm = *cterm * xr;
        *sig = std::abs (a) * yr;
        return 0;
    }
    if (b != 0.0f)
    {
        const float xr = a / b;
        const float yr = std::sqrt (1.0f + xr * xr);
        *sterm = d_sign (1.0f / yr, b);
        *cterm = *sterm * xr;
        *sig = std::abs (b) * yr;
        return 0;
    }
    *sig = 0.0f;
    *cterm = 0.0f;
    *sterm = 1.0f;
    return 0;
}

int h12 (int mode, int lpivot, int l1, int m, float* u, int iue, float* up,
         float* c, int ice, int icv, int ncv)
{
    // The indices follow the method's 1-based description.
    auto U = [u, iue] (int j) -> float& { return u[(j - 1) * iue]; };
    auto C = [c] (int i) -> float& { return c[i - 1]; };

    // Indices that leave nothing to clear make the call a no-op.
    if (0 >= lpivot || lpivot >= l1 || l1 > m)
        return 0;

    float cl = std::abs (U (lpivot));
    if (mode != 2)
    {
        for (int j = l1; j <= m; ++j)
        {
            const float e = std::abs (U (j));
            if (e > cl)
                cl = e;
        }
        if (cl <= 0.0f)
            return 0;
        // Scaling by the largest element keeps the squares from overflowing or vanishing.
        const float clinv = 1.0f / cl;
        const float pivot = U (lpivot) * clinv;
        float sm = pivot * pivot;
        for (int j = l1; j <= m; ++j)
        {
            const float e = U (j) * clinv;
            sm += e * e;
        }
        cl *= std::sqrt (sm);
        // Taking the sign opposite to the pivot makes the subtraction below add magnitudes instead
        // of cancelling. For u = (3, 4), cl becomes -5 and up becomes 8; the 4 stays in u as part
        // of the reflection vector.
        if (U (lpivot) > 0.0f)
            cl = -cl;
        *up = U (lpivot) - cl;
        U (lpivot) = cl;
    }
    else if (cl <= 0.0f)
    {
        return 0;
    }

    if (ncv <= 0)
        return 0;
    float b = *up * U (lpivot);
    // A usable reflection has a negative product here; zero would break the reciprocal. In the
    // example it is 8 * -5 = -40.
    if (b >= 0.0f)
        return 0;
    b = 1.0f / b;

    // Starts one vector early because the loop adds icv first. With ice 1, icv 4 and lpivot 2 it
    // goes from -2 to 2, then 6.
    int i2 = 1 - icv + ice * (lpivot - 1);
    const int incr = ice * (l1 - lpivot);
    for (int j = 1; j <= ncv; ++j)
    {
        i2 += icv;
        int i3 = i2 + incr;
        int i4 = i3;
        float sm = C (i2) * *up;
        for (int i = l1; i <= m; ++i)
        {
            sm += C (i3) * U (i);
            i3 += ice;
        }
        // A vector with a zero product is left unchanged by the reflection. Applied to c = (3, 4),
        // the example has sm = 40, scaled to -1, which turns c into (-5, 0).
        if (sm != 0.0f)
        {
            sm *= b;
            C (i2) += sm * *up;
            for (int i = l1; i <= m; ++i)
            {
                C (i4) += sm * U (i);
                i4 += ice;
            }
        }
    }
    return 0;
}
} // namespace Recogniser
