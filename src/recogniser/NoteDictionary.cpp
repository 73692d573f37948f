/*
 * Describes what each note looks like in the tuned log-frequency spectrum and how strongly it
 * counts towards treble and bass. A note's template is a series of raised-cosine bumps, one per
 * harmonic, with amplitudes falling geometrically. The two fixed tables weight notes by register:
 * the treble one peaks at notes 41 and 42, the bass one at note 18, so a note in the low range can
 * contribute to both.
 */
#include "recogniser/NoteDictionary.h"

#include "recogniser/LogFrequency.h"

#include <cmath>

namespace Recogniser
{
namespace
{
// The highest harmonic lies about 155.6 bins above its fundamental, so for the upper notes part of
// the series falls off the grid.
constexpr int harmonicCount = 20;
}

// The caller must zero the matrix first, because bumps are added: high harmonics lie closer
// together than a bump is wide, and their overlap has to sum.
bool dictionaryMatrix (float* templates, float s)
{
    for (int p = 0; p < noteCount; ++p)
        for (int h = 1; h <= harmonicCount; ++h)
        {
            // The fundamental has amplitude 1 whatever s is; with s = 0.7 the next two harmonics
            // get 0.7 and 0.49.
            const float amplitude = std::pow (s, (float) (h - 1));
            // An octave is 36 bins, so note 0 has its first three harmonics at bins 3, 39 and
            // about 60.06.
            const float centre = (float) (3 * p + 3 + 36.0 * std::log2 ((double) h));
            // cospuls decides which bins the bump reaches; the range only
            // spares it the bins that are plainly too far.
            const int first = (int) std::floor (centre) - 2;
            const int last = (int) std::ceil (centre) + 2;
            // Bins past the grid are dropped. A bump of width 3 centred exactly on a bin gives
            // that bin weight 1, its neighbours 0.25 and the rest 0.
            for (int l = first < 0 ? 0 : first; l <= last && l < logBinCount; ++l)
                templates[l + logBinCount * p] += cospuls ((float) l, centre, 3.0f) * amplitude;
        }
    return true;
}

// sin^2 (pi (p + 0.5) / 84), rounded to six decimals.
const float treblewindow[noteCount] = {
    0.00035f, 0.003144f, 0.008717f, 0.017037f, 0.028058f, 0.041719f, 0.057942f, 0.076638f, 0.097701f, 0.121014f,
    0.146447f, 0.173856f, 0.20309f, 0.233984f, 0.266366f, 0.300054f, 0.33486f, 0.37059f, 0.407044f, 0.444018f,
    0.481304f, 0.518696f, 0.555982f, 0.592956f, 0.62941f, 0.66514f, 0.699946f, 0.733634f, 0.766016f, 0.79691f,
    0.826144f, 0.853553f, 0.878986f, 0.902299f, 0.923362f, 0.942058f, 0.958281f, 0.971942f, 0.982963f, 0.991283f,
    0.996856f, 0.99965f, 0.99965f, 0.996856f, 0.991283f, 0.982963f, 0.971942f, 0.958281f, 0.942058f, 0.923362f,
    0.902299f, 0.878986f, 0.853553f, 0.826144f, 0.79691f, 0.766016f, 0.733634f, 0.699946f, 0.66514f, 0.62941f,
    0.592956f, 0.555982f, 0.518696f, 0.481304f, 0.444018f, 0.407044f, 0.37059f, 0.33486f, 0.300054f, 0.266366f,
    0.233984f, 0.20309f, 0.173856f, 0.146447f, 0.121014f, 0.097701f, 0.076638f, 0.057942f, 0.041719f, 0.028058f,
    0.017037f, 0.008717f, 0.003144f, 0.00035f
};

// A raised window over MIDI 21 .. 57 peaking at MIDI 39; higher notes do not
// count as bass.
const float basswindow[noteCount] = {
    0.001769f, 0.015848f, 0.043608f, 0.084265f, 0.13667f, 0.199341f, 0.270509f, 0.348162f, 0.430105f, 0.514023f,
    0.597545f, 0.678311f, 0.754038f, 0.822586f, 0.882019f, 0.930656f, 0.967124f, 0.990393f, 0.999803f, 0.995091f,
    0.976388f, 0.944223f, 0.899505f, 0.843498f, 0.777785f, 0.704222f, 0.624888f, 0.542025f, 0.457975f, 0.375112f,
    0.295778f, 0.222215f, 0.156502f, 0.100495f, 0.055777f, 0.023612f, 0.004909f,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
};
} // namespace Recogniser
