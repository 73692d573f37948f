// Builds the four-float solver from the shared body and forwards each solve to it or to the AVX2
// one. The choice is made once, in the constructor, and both work in the object's own scratch
// space.
#define NNLS_VARIANT portable
#define NNLS_LANE_BYTES 16
#include "recogniser/FastNnlsBody.h"

namespace Recogniser
{
#if VORLA_NNLS_AVX2
namespace avx2
{
void solve (NnlsWorkspace& work, float* a, int lda, int m, int n, float* b, float* x, float* rnorm,
            float* w, float* zz, int* index, int* mode);
}

namespace
{
const bool hasAvx2 = __builtin_cpu_supports ("avx2");
}
#endif

bool RowMajorNnls::available (Width width)
{
#if VORLA_NNLS_AVX2
    if (width == Width::avx2)
        return hasAvx2;
#endif
    return width != Width::avx2;
}

// Asking for avx2 where it is unavailable falls back to portable.
RowMajorNnls::RowMajorNnls (Width width)
    : useAvx2 (width != Width::portable && available (Width::avx2))
{
}

int RowMajorNnls::paddedWidth (int columns)
{
    // Room for a group of the widest vectors starting at any column.
    constexpr int widest = 8;
    // Rounds up to a multiple of eight and adds eight more: 5 columns give 16, 9 give 24.
    return (columns + widest - 1) / widest * widest + widest;
}

void RowMajorNnls::solve (float* a, int lda, int m, int n, float* b, float* x, float* rnorm,
                          float* w, float* zz, int* index, int* mode)
{
#if VORLA_NNLS_AVX2
    if (useAvx2)
    {
        avx2::solve (work, a, lda, m, n, b, x, rnorm, w, zz, index, mode);
        return;
    }
#endif
    portable::solve (work, a, lda, m, n, b, x, rnorm, w, zz, index, mode);
}
} // namespace Recogniser
