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

    // Decodes `file` itself (mono at 44100 Hz, as the chord run hears it)
    // and tracks its beats on the calling thread. Throws std::runtime_error
    // with the user-facing message when the file cannot be read, is longer
    // than 15 minutes, or `cancel` is set. `progress`, when given, goes from
    // 0 to 1. Songs under 8 s are not decoded: they get the short-song note.
    static Beats run (const juce::File& file, const std::atomic<bool>& cancel, std::atomic<float>* progress = nullptr);

    // The pulse levels the last finish weighed, likeliest first (empty when
    // it found no beat to weigh them on): what the benchmark shows.
    const std::vector<BeatLevel::Candidate>& levels() const { return weighed; }

private:
    BeatAnalysis::OnsetStream onsets;
    std::vector<BeatLevel::Candidate> weighed;
};
