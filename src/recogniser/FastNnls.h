#pragma once

#include <cstdint>
#include <vector>

namespace Recogniser
{
// Scratch space of the solver, kept between problems.
struct NnlsWorkspace
{
    std::vector<int> position; // physical column of each logical column
    std::vector<int> logical;  // logical column at each physical position
    std::vector<float> sums;
    std::vector<float> dual;
    std::vector<float> factors;
    std::vector<std::int32_t> selected; // same width as the data, for vectorised selects
    std::vector<float> candidate;
};

// Non-negative least squares by Lawson and Hanson's active-set method in
// single precision, rearranged for speed: x, rnorm, w, mode, index and the
// transformed b come out bit for bit as the method's direct column-major form
// (kept with the tests as the reference) leaves them. The transformed a is
// left with its columns in an internal order.
//
// The matrix is stored row-major (element (i, j) at i * lda + j) and, while
// solving, its columns are kept ordered so that those still outside the
// solution lie side by side; the work on all of them at once then runs along
// contiguous rows and vectorises. Every column's sums are formed in the same
// order as in the direct form, only several columns at a time.
//
// lda must be at least paddedWidth (n), and the padding columns zero. Holds
// its scratch space; one solver per thread.
class RowMajorNnls
{
public:
    // The vector width to work with: four floats everywhere, eight on
    // processors with AVX2; `widest` picks the widest the processor has.
    enum class Width { portable, avx2, widest };

    explicit RowMajorNnls (Width width = Width::widest);

    // Whether this build and processor can run the width.
    static bool available (Width width);

    static int paddedWidth (int columns);

    void solve (float* a, int lda, int m, int n, float* b, float* x, float* rnorm,
                float* w, float* zz, int* index, int* mode);

private:
    bool useAvx2 = false;
    NnlsWorkspace work;
};
} // namespace Recogniser
