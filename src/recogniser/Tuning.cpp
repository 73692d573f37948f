/*
 * Estimates how far a recording is from 440 Hz tuning and shifts spectra to compensate. The
 * accumulator folds each spectrum into three phase sums, tuningOf reads their balance as an angle,
 * tuningShift turns that into whole and fractional bins, and tunedSpectrum interpolates with the
 * result.
 */
#include "recogniser/Tuning.h"

#include "recogniser/LogFrequency.h"

#include <algorithm>
#include <cmath>

namespace Recogniser
{
namespace
{
// The three phases sit a third of a turn apart, at 0, 120 and 240 degrees.
const float phaseSin[3] = { 0.0f, 0.8660254f, -0.8660254f };
const float phaseCos[3] = { 1.0f, -0.5f, -0.5f };

// Only the bins up to 161 take part: above that the partials of one note
// spread over too many bins to show the tuning.
constexpr int tuningBins = 162;
} // namespace

float TuningAccumulator::add (const std::vector<float>& spectrum, int framesBefore)
{
    const float r = (float) (1.0 / (double) (framesBefore + 1));
    // For frame 2 the old mean keeps 2/3 and the new frame adds 1/3; frame 0 wipes any earlier
    // mean.
    const float keep = (float) framesBefore * r;
    for (float& m : mean)
        m *= keep;

    for (int t = 0; t < tuningBins; t += 3)
        for (int k = 0; k < 3; ++k)
        {
            const float value = spectrum[(size_t) (t + k)];
            mean[k] += value * r;
            // The decay acts per semitone step, 54 times a frame, so older content keeps about
            // 0.85 of its weight after each frame.
            recent[k] = 0.997f * recent[k] + 0.003000021f * value;
        }

    return tuningOf (recent);
}

float tuningOf (const float phases[3])
{
    float y = 0.0f;
    float x = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        y += phases[k] * phaseSin[k];
        x += phases[k] * phaseCos[k];
    }
    // Energy in phase 1 alone gives 1/3 semitone, in phase 2 alone -1/3, and three zeros give 0.
    return (float) ((double) std::atan2 (y, x) / 6.283185307179586);
}

TuningShift tuningShift (float tuning)
{
    float s = 3.0f * tuning;
    if (! std::isfinite (s))
        s = 0.0f;
    TuningShift shift;
    // floor keeps the fraction non-negative: a tuning of -0.1 gives s = -0.3, hence bins -1 and
    // fraction 0.7.
    shift.bins = (int) std::floor (s);
    shift.fraction = s - (float) shift.bins;
    // Rounding at the ends of (-0.5, 0.5] must not reach outside the grid.
    if (shift.bins < -2)
    {
        shift.bins = -2;
        shift.fraction = 0.0f;
    }
    else if (shift.bins > 1)
    {
        shift.bins = 1;
        shift.fraction = 1.0f;
    }
    return shift;
}

std::vector<float> tunedSpectrum (const std::vector<float>& spectrum, TuningShift shift)
{
    std::vector<float> tuned ((size_t) logBinCount, 0.0f);
    const float phi = shift.fraction;
    // With bins held to -2 .. 1 the reads stay within indices 0 .. 254.
    for (int b = 2; b <= logBinCount - 4; ++b)
        tuned[(size_t) b] = spectrum[(size_t) (b + shift.bins)] * (1.0f - phi)
                          + spectrum[(size_t) (b + shift.bins + 1)] * phi;
    return tuned;
}
} // namespace Recogniser
