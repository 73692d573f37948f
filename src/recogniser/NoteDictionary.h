#pragma once

namespace Recogniser
{
// 84 semitones, note p standing for MIDI 21 + p (A0 .. G#7); its centre in
// the tuned spectrum is bin 3p + 3.
constexpr int noteCount = 84;

// Adds the harmonic template of every note into a zero-filled matrix of
// noteCount columns of logBinCount floats (column p, bin l at l + 256 p).
// `s` is the amplitude ratio between neighbouring harmonics.
bool dictionaryMatrix (float* templates, float s);

// Register weightings by note for folding activations into the treble and
// the bass chroma.
extern const float treblewindow[noteCount];
extern const float basswindow[noteCount];
} // namespace Recogniser
