/*
 * Folds a whitened log-frequency spectrum into bass and treble chroma. The constructor reorders
 * the note templates once; each call then either sums three bins per note or gathers the template
 * columns of notes with energy and has the solver fit their activations. Both ways end by adding
 * note strengths through the two window tables.
 */
#include "recogniser/Chroma.h"

#include "recogniser/LogFrequency.h"
#include "recogniser/FastNnls.h"
#include "recogniser/NoteDictionary.h"

#include <algorithm>
#include <cstddef>

namespace Recogniser
{
ChromaExtractor::ChromaExtractor (const std::vector<float>& noteTemplates)
    : templates (noteTemplates), templateRows ((size_t) logBinCount * noteCount)
{
    // The templates bin by bin, so that a problem's rows are gathered from
    // contiguous memory.
    for (int p = 0; p < noteCount; ++p)
        for (int l = 0; l < logBinCount; ++l)
            templateRows[(size_t) (l * noteCount + p)] = templates[(size_t) (l + logBinCount * p)];
}

Chroma chromaOf (const std::vector<float>& whitened, const std::vector<float>& noteTemplates, bool useNnls)
{
    return ChromaExtractor (noteTemplates) (whitened, useNnls);
}

Chroma ChromaExtractor::operator() (const std::vector<float>& b, bool useNnls)
{
    Chroma chroma {};

    bool anyPositive = false;
    for (float value : b)
        anyPositive = anyPositive || value > 0.0f;
    if (! anyPositive)
        return chroma;

    if (! useNnls)
    {
        for (int p = 0; p < noteCount; ++p)
        {
            // Reads up to bin 3 * noteCount + 1, which b must hold; p = 0 takes bins 2, 3 and 4.
            const float v = 0.5f * b[(size_t) (3 * p + 2)] + b[(size_t) (3 * p + 3)] + 0.5f * b[(size_t) (3 * p + 4)];
            chroma[(size_t) (12 + p % 12)] += v * treblewindow[p];
            chroma[(size_t) (p % 12)] += v * basswindow[p];
        }
        return chroma;
    }

    // Only notes with energy in their own three bins can sound; leaving the
    // others out keeps the problem small.
    int notes[noteCount];
    int n = 0;
    for (int p = 0; p < noteCount; ++p)
        if (b[(size_t) (3 * p + 2)] + b[(size_t) (3 * p + 3)] + b[(size_t) (3 * p + 4)] > 0.0f)
            notes[n++] = p;

    // Row-major, so that the solver works along contiguous rows.
    const int width = RowMajorNnls::paddedWidth (n);
    // The solver transforms the matrix in place, so it is refilled from templateRows on each call.
    matrix.resize ((size_t) logBinCount * (size_t) width);
    for (int l = 0; l < logBinCount; ++l)
    {
        const float* source = templateRows.data() + (size_t) l * noteCount;
        float* row = matrix.data() + (size_t) l * (size_t) width;
        for (int q = 0; q < n; ++q)
            row[q] = source[notes[q]];
        std::fill (row + n, row + width, 0.0f);
    }

    // A copy, because the solver overwrites its right-hand side too.
    rhs.assign (b.begin(), b.begin() + logBinCount);
    float x[noteCount] {};
    float w[noteCount] {};
    float zz[logBinCount] {};
    int index[noteCount] {};
    float rnorm = 0.0f;
    int mode = 0;
    // With n = 0, when the only energy lies outside the notes' bins, the solver returns at once
    // and x stays zero.
    solver.solve (matrix.data(), width, logBinCount, n, rhs.data(), x, &rnorm, w, zz, index, &mode);

    for (int q = 0; q < n; ++q)
    {
        // x is in gathered order, so notes[q] gives the real note: note 14 adds to slots 14 and 2.
        chroma[(size_t) (12 + notes[q] % 12)] += x[q] * treblewindow[notes[q]];
        chroma[(size_t) (notes[q] % 12)] += x[q] * basswindow[notes[q]];
    }
    return chroma;
}
} // namespace Recogniser
