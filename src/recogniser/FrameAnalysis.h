#pragma once

#include "recogniser/Tuning.h"

#include <ostream>
#include <vector>

namespace Recogniser
{
// Everything the decoder needs from the stored spectra, settings as the
// engine holds them.
struct FrameAnalysisSettings
{
    TuningShift globalShift;
    const std::vector<float>* frameTunings = nullptr; // local tuning per frame, or null for the global shift
    float whitening = 1.0f;
    bool useNnls = true;
    const std::vector<float>* noteTemplates = nullptr;
    const std::vector<float>* smoothingWindow = nullptr;
    const std::vector<float>* chordProfiles = nullptr;
};

// The chord salience of every frame (tuning, whitening, note activation,
// chroma, scoring), with the diagnostics of those stages written to
// `diagnostics` in frame order. The frames are independent, so they are
// shared out in up to `threads` shares over the process's worker pool; the
// result does not depend on how many.
std::vector<std::vector<double>> frameSaliences (const std::vector<const std::vector<float>*>& spectra,
                                                 const FrameAnalysisSettings& settings,
                                                 unsigned threads,
                                                 std::ostream& diagnostics);
} // namespace Recogniser
