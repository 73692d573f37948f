#pragma once

#include <array>
#include <vector>

namespace Recogniser
{
// Bass chroma (12 values) followed by treble chroma (12 values), pitch
// class 0 being A.
using Chroma = std::array<float, 24>;

// Chroma of one whitened log-frequency spectrum. With useNnls the note
// activations come from a non-negative least-squares fit of the note
// templates (dictionaryMatrix) to the spectrum; otherwise each note takes the
// weighted sum of its three bins.
Chroma chromaOf (const std::vector<float>& whitened, const std::vector<float>& noteTemplates, bool useNnls);
} // namespace Recogniser
