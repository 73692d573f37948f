/*
 * Builds each note from sine partials held as complex numbers that a fixed rotation advances by
 * one sample, so next() needs no sine call. startChord() replaces the whole set of partials, and
 * next() calls it whenever a chord has run its length, then sums them and adds noise. All state
 * starts from constants, so equal constructor arguments give identical samples.
 */
#include "SongGenerator.h"

#include <cmath>

namespace
{
// MIDI notes: bass first, then the voices.
const std::vector<std::vector<int>> progression = {
    { 36, 60, 64, 67 },     // C
    { 45, 57, 60, 64 },     // Am
    { 41, 53, 57, 60 },     // F
    { 43, 55, 59, 62, 65 }, // G7
    { 40, 55, 59, 64 },     // Em
    { 38, 57, 62, 65 },     // Dm
    { 46, 58, 62, 65 },     // Bb
    { 44, 56, 60, 63 },     // Ab
    { 42, 54, 58, 61 },     // F#
    { 47, 59, 62, 66, 69 }, // Bm7
    { 39, 58, 63, 67 },     // Eb
    { 37, 56, 61, 65 },     // Db
};

constexpr int harmonics = 8;
} // namespace

SongGenerator::SongGenerator (double rate, double secondsPerChord)
    : sampleRate (rate), samplesPerChord ((size_t) (secondsPerChord * rate))
{
    startChord();
}

void SongGenerator::startChord()
{
    partials.clear();
    const std::vector<int>& notes = progression[chordNumber % progression.size()];
    for (size_t v = 0; v < notes.size(); ++v)
    {
        const double frequency = 440.0 * std::pow (2.0, (notes[v] - 69) / 12.0);
        const double loudness = v == 0 ? 0.12 : 0.07;
        // Harmonics at or above half the sample rate would alias, so the loop stops below it.
        for (int h = 1; h <= harmonics && frequency * h < sampleRate / 2; ++h)
            partials.push_back ({ { 1.0, 0.0 },
                                  std::polar (1.0, 2.0 * M_PI * frequency * h / sampleRate),
                                  loudness * std::pow (0.65, h - 1) });
    }
}

float SongGenerator::next()
{
    // Tested before the sample is made, so 2 s at 44100 Hz gives exactly 88200 samples per chord.
    if (sampleInChord == samplesPerChord)
    {
        sampleInChord = 0;
        ++chordNumber;
        startChord();
    }
    ++sampleInChord;

    double value = 0.0;
    for (Partial& p : partials)
    {
        value += p.amplitude * p.phase.imag();
        p.phase *= p.step;
    }
    noiseState = noiseState * 1664525u + 1013904223u;
    // The top 24 bits map to -0.5 up to just below 0.5, so the noise stays within 0.001 of zero.
    value += 0.002 * ((double) (noiseState >> 8) / (double) (1u << 24) - 0.5);
    return (float) value;
}
