#pragma once

#include "analysis/BarFinder.h"
#include "analysis/BeatTracker.h"
#include "analysis/Tempo.h"

#include <atomic>

// The song's beat grid and the tempo that follows from it, gathered from the
// samples the chord run reads anyway (or, for a tempo-only job, from a
// reading of its own): the beat tracker places the beats, the bar finder
// their places in the bar, with the chords' changes as its evidence.
class SongBeats
{
public:
    SongBeats();

    // Mono samples at 44100 Hz, from the song's start, in order.
    void add (const float* mono, int count);

    // The estimate, its grid included (empty when no steady beat was found),
    // once the last sample is in.
    TempoAnalysis::Result finish (const juce::Array<ChordSpan>& chords);

    // A tempo-only analysis of `file`: reads it itself. Throws
    // std::runtime_error with the user's message when the file cannot be
    // read, is longer than 15 minutes, or `cancel` is set; `progress`, when
    // given, goes from 0 to 1.
    static TempoAnalysis::Result run (const juce::File& file, const juce::Array<ChordSpan>& chords,
                                      const std::atomic<bool>& cancel, std::atomic<float>* progress);

    static constexpr double rate = 44100.0;

private:
    BeatTracker beats;
    BarFinder bars;
};
