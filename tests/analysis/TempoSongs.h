#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Steady songs rendered on the spot for the tempo tests: a chord pad, a bass
// on every eighth and an arpeggio on every sixteenth, so the bass envelope has
// several onsets per beat; optionally a drum kit on top. Deterministic.
namespace tempoSongs
{
struct Song
{
    double bpm = 120.0;
    bool drums = false;
    double seconds = 40.0;
    // Each note lands up to this many seconds early or late, as a player's do.
    double timingSpread = 0.0;
};

juce::AudioBuffer<float> render (const Song& song, double sampleRate);

// A 16-bit mono WAV file of `song`.
juce::File write (const juce::File& file, const Song& song, double sampleRate = 44100.0);
}
