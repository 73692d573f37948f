#pragma once

#include "recogniser/FastNnls.h"

#include <array>
#include <vector>

namespace Recogniser
{
// Bass chroma (12 values) followed by treble chroma (12 values), pitch
// class 0 being A.
using Chroma = std::array<float, 24>;

// Chroma of whitened log-frequency spectra. With useNnls the note
// activations come from a non-negative least-squares fit of the note
// templates (dictionaryMatrix) to the spectrum; otherwise each note takes the
// weighted sum of its three bins. Keeps its work space between frames; one
// extractor per thread.
class ChromaExtractor
{
public:
    explicit ChromaExtractor (const std::vector<float>& noteTemplates);

    Chroma operator() (const std::vector<float>& whitened, bool useNnls);

private:
    const std::vector<float>& templates;
    std::vector<float> templateRows;
    RowMajorNnls solver;
    std::vector<float> matrix;
    std::vector<float> rhs;
};

// The same for a single spectrum.
Chroma chromaOf (const std::vector<float>& whitened, const std::vector<float>& noteTemplates, bool useNnls);
} // namespace Recogniser
