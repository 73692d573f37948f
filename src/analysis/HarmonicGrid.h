#pragma once

#include "document/ChordDocument.h"

#include <vector>

// Beats from the harmony alone, for music whose onsets keep no beat (held
// pads, a choir): when its chords change at even distances, each distance is
// a bar of four beats. What the onsets cannot show, the chord changes still
// do, and a ballad gets bars to follow rather than none; its tempo is marked
// for review all the same.
namespace HarmonicGrid
{
    // The beats, ascending, from the song's start to its last chord; empty
    // when the changes are too few or too uneven to be bars.
    std::vector<double> beats (const juce::Array<ChordSpan>& chords, double duration);
}
