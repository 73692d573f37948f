#pragma once

#include <vector>

namespace Recogniser
{
// Running statistics of the three phases (bins 3m, 3m + 1, 3m + 2) of the
// log-frequency spectra, from which the recording's tuning is read.
struct TuningAccumulator
{
    float mean[3] {};   // average over all frames so far
    float recent[3] {}; // exponentially decaying, carried across frames

    // Adds the spectrum of frame number framesBefore (0-based) and returns
    // that frame's local tuning.
    float add (const std::vector<float>& spectrum, int framesBefore);
};

// Deviation from 440 Hz in semitones, in (-0.5, 0.5], of three phase sums.
float tuningOf (const float phases[3]);

// How far a spectrum has to move to put semitone centres on bins 3m + 3.
struct TuningShift
{
    int bins = 0;         // whole bins, -2 .. 1
    float fraction = 0.0f; // remaining part of a bin, 0 .. 1
};

TuningShift tuningShift (float tuning);

// The spectrum resampled by the shift; the two lowest and three highest bins
// are 0.
std::vector<float> tunedSpectrum (const std::vector<float>& spectrum, TuningShift shift);
} // namespace Recogniser
