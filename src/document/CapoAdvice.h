#pragma once

#include "document/ChordDocument.h"
#include "document/ChordShape.h"

#include <vector>

// Which capo fret makes a song easiest to play.
namespace CapoAdvice
{
    struct Suggestion
    {
        int capo = 0;            // fret 0..7
        double cost = 0;         // the song's shapes' difficulty, weighted by how long each sounds
        juce::String reason;     // one line for the player: the shapes and what makes them easy or hard
    };

    constexpr int highestCapo = 7;

    // Every capo fret from 0 to 7, easiest first: the shapes of the song's
    // chords at `transpose` semitones on `instrument`, each chord's
    // difficulty weighted by its time. Equal costs keep the lower fret first.
    // Empty when the song has no chord.
    std::vector<Suggestion> rank (const ChordDocument& document, int transpose, Instrument instrument);
}
