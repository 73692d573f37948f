#pragma once

#include "document/ChordDocument.h"

#include <juce_core/juce_core.h>

namespace TempoAnalysis
{
// The tempo of a song as far as it can be trusted, and the beat grid it
// follows from (see SongBeats, which finds it). bpm is 0 when none was
// found; the note tells the user why, or how far to trust it.
struct Result
{
    double bpm = 0.0;
    bool stable = false;
    juce::String note;
    juce::Array<TempoPoint> grid;   // the song's beat grid (see BeatGrid); empty when no steady beat was found
};
}
