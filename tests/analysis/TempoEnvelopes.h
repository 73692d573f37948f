#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

// Bass envelopes as the tempo run measures them (one value per 128 samples at
// 11025 Hz), built without audio for the tests of what follows from them.
namespace tempoEnvelopes
{
inline constexpr double framesPerSecond = 11025.0 / 128.0;

// A strong onset on every beat and weaker ones on each sixteenth between,
// each decaying over a tenth of a second. The onsets come from exact times, so
// the beats fall between frames; several peaks a beat, as in most music.
inline std::vector<double> sixteenths (double bpm, double seconds)
{
    std::vector<double> envelope ((size_t) (seconds * framesPerSecond), 0.02);
    const auto step = 15.0 / bpm;
    for (int i = 0; 0.1 + i * step < seconds; ++i)
    {
        const auto onset = 0.1 + i * step;
        const auto strength = i % 4 == 0 ? 1.0 : 0.55;
        for (auto n = (size_t) std::ceil (onset * framesPerSecond); n < envelope.size(); ++n)
        {
            const auto t = (double) n / framesPerSecond - onset;
            if (t > 0.6)
                break;
            envelope[n] += strength * std::exp (-t / 0.1);
        }
    }
    return envelope;
}

// Onsets at no period at all: a fixed-seed random level every frame.
inline std::vector<double> noise (double seconds, juce::uint32 seed)
{
    std::vector<double> envelope ((size_t) (seconds * framesPerSecond));
    for (auto& x : envelope)
    {
        seed = seed * 1664525u + 1013904223u;
        x = 0.1 + (seed >> 8) / 16777216.0;
    }
    return envelope;
}
}
