#pragma once

#include "analysis/BeatLevel.h"
#include "analysis/BeatOnsets.h"
#include "analysis/Tempo.h"
#include "document/ChordDocument.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// The song's beats and the tempo they keep, from its samples as they are
// decoded: the onset function is taken as the samples arrive, the beats
// are placed once the song is over. Only the onset function is kept (a few
// hundred kilobytes for fifteen minutes), never the samples.
class BeatTracker
{
public:
    explicit BeatTracker (double sampleRate);        // mono samples at this rate (the app feeds 44100 Hz)
    void add (const float* mono, int count);          // consecutive samples from the song's start

    struct Beats
    {
        std::vector<double> times;                    // seconds, ascending; empty: no steady beat found
        TempoAnalysis::Result tempo;                  // bpm (median of the beat intervals, rounded to 0.1), stable, note
        bool held = false;                            // music plays, but its onsets keep no beat (a held pad)
    };
    // Once, after the last add. `chords`, the song's chords when they are
    // known, help choose the beat's level and phase: harmony changes on
    // beats, mostly once a bar. Without them (or with no chord changes)
    // the onsets alone decide.
    Beats finish (const juce::Array<ChordSpan>& chords = {});

private:
    BeatAnalysis::OnsetStream onsets;
};
