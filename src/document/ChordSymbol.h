#pragma once

#include <juce_core/juce_core.h>

// A chord label taken apart: the only place that knows the label grammar.
// Plain form (Am, F#m7b5, C7/E), Harte-like form (A:min, C:maj7) and "N" for
// no chord are all read; name() writes one canonical spelling back.
struct ChordSymbol
{
    int root = -1;          // pitch class 0 = C .. 11 = B; -1 = no chord or unreadable
    int bass = -1;          // pitch class after "/", -1 when there is none
    juce::String quality;   // canonical quality; empty for a major triad
    bool valid = true;

    // How black keys are named: the fixed spelling below, or all sharps or
    // all flats as a key signature asks for.
    enum class Accidentals { canonical, sharps, flats };

    static ChordSymbol parse (const juce::String& text);

    // Pitch class of a note name such as "C", "F#" or "Bb", or -1.
    static int note (const juce::String& text);

    // Canonical spelling of a pitch class (any int, taken modulo 12).
    static juce::String spelling (int pitchClass);
    static juce::String spelling (int pitchClass, Accidentals accidentals);

    // Semitones above the root; empty for a quality this system does not know.
    juce::Array<int> intervals() const;

    juce::String name() const;

    // MIDI notes for playing the chord: the bass (if any) in `octave`, the
    // chord tones an octave above it. Empty for no chord or an invalid label.
    juce::Array<int> notes (int octave) const;
};
