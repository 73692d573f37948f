#pragma once

#include "document/ChordShape.h"

// The parts of the shape library behind ChordShapes::shape.
namespace ChordShapeSearch
{
    // What a shape must sound: pitch classes, and the one that must be lowest
    // (-1: any).
    struct Target
    {
        std::vector<int> pitchClasses;
        int lowest = -1;
        int fifth = -1;          // the pitch class that may be left out, or -1
    };

    // The most playable fretted shape for `target`: fretted notes within four
    // frets, at most four fingers or a barre and three. Not found when no
    // hand can hold it.
    ChordShape fretted (const Target& target, Instrument instrument);

    // A hand-chosen shape for a canonical chord name, or a shape not found.
    ChordShape standard (const juce::String& name, Instrument instrument);

    // The piano's voicing: the bass under the chord tones in close position
    // around middle C, each note spelled on the letters of `rootName`'s
    // chord.
    ChordShape piano (const ChordSymbol& chord, const juce::String& rootName, const juce::String& bassName);

    // Fingers and barre for frets on strings, from the lowest fret up.
    // False when more than four fingers would be needed.
    bool finger (ChordShape& shape);

    // The sounding MIDI notes of frets on a tuning; -1 strings are left out.
    std::vector<int> sounding (const std::vector<int>& frets, const std::vector<int>& tuning);
}
