#include "recogniser/Chroma.h"

#include "recogniser/LogFrequency.h"
#include "recogniser/Nnls.h"
#include "recogniser/NoteDictionary.h"

#include <cstddef>

namespace Recogniser
{
Chroma chromaOf (const std::vector<float>& b, const std::vector<float>& noteTemplates, bool useNnls)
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

    std::vector<float> a ((size_t) logBinCount * (size_t) n);
    for (int q = 0; q < n; ++q)
        for (int l = 0; l < logBinCount; ++l)
            a[(size_t) (l + logBinCount * q)] = noteTemplates[(size_t) (l + logBinCount * notes[q])];

    std::vector<float> rhs (b.begin(), b.begin() + logBinCount);
    float x[noteCount] {};
    float w[noteCount] {};
    float zz[logBinCount] {};
    int index[noteCount] {};
    float rnorm = 0.0f;
    int mode = 0;
    nnls (a.data(), logBinCount, logBinCount, n, rhs.data(), x, &rnorm, w, zz, index, &mode);

    for (int q = 0; q < n; ++q)
    {
        chroma[(size_t) (12 + notes[q] % 12)] += x[q] * treblewindow[notes[q]];
        chroma[(size_t) (notes[q] % 12)] += x[q] * basswindow[notes[q]];
    }
    return chroma;
}
} // namespace Recogniser
