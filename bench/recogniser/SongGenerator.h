#pragma once

#include <complex>
#include <cstdint>
#include <vector>

// A synthetic song streamed sample by sample: a cycle of chords, each a bass
// note plus three or four voices with decaying harmonics, over a little
// noise, so that the engine sees busy spectra and real chord changes without
// the song having to be held in memory.
class SongGenerator
{
public:
    SongGenerator (double sampleRate, double secondsPerChord);

    float next();

private:
    void startChord();

    struct Partial
    {
        std::complex<double> phase;
        std::complex<double> step;
        double amplitude;
    };

    double sampleRate;
    size_t samplesPerChord;
    size_t sampleInChord = 0;
    size_t chordNumber = 0;
    std::vector<Partial> partials;
    std::uint32_t noiseState = 12345;
};
