#pragma once

#include "document/ChordDocument.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <vector>

namespace TempoAnalysis
{
// The tempo of a song as far as it can be trusted. bpm is 0 when none was
// found; the note tells the user why, or how far to trust it.
struct Result
{
    double bpm = 0.0;
    bool stable = false;
    juce::String note;
    juce::Array<TempoPoint> grid;   // the song's beat grid (see BeatGrid); empty when no steady beat was found
};

// Everything the pass over the audio measures. What follows from it is a
// pure function of these values (judge), so it can be checked without audio.
struct Measurements
{
    double duration = 0.0;           // seconds
    double wholeBpm = 0.0;           // beat detector over the whole song
    double firstBpm = 0.0;           // over the blocks before the middle
    double secondBpm = 0.0;          // over the rest
    std::vector<double> envelope;    // bass energy, one value per 128 samples at 11025 Hz
    double songEnergy = 0.0;         // sum of squares of every sample
    juce::int64 sampleCount = 0;
    double levelSum = 0.0;           // per block: RMS level and its square
    double levelSquareSum = 0.0;
    int blocks = 0;
};

// Estimates the tempo of `file` on the calling thread. Throws
// std::runtime_error with the user-facing message when the file cannot be
// read, is longer than 15 minutes, or `cancel` is set. `progress`, when
// given, goes from 0 to 1.
Result run (const juce::File& file, const std::atomic<bool>& cancel, std::atomic<float>* progress = nullptr);

// Chooses between the detector and the envelope's own periodicity, checks
// the range, refines the chosen tempo from the envelope, rounds, judges
// stability (against the chosen tempo as it was before refining) and writes
// the note.
Result judge (const Measurements& measured);

// The beat period the envelope's peaks keep to, in BPM, when most of the
// intervals between them agree.
std::optional<double> periodicTempo (const std::vector<double>& envelope);

// `bpm` moved to where the envelope's onsets repeat most exactly, within 3 %
// of it; unchanged when they show no clear period there.
double refineTempo (const std::vector<double>& envelope, double bpm);

// Whether tempo a is tempo b or a simple multiple or fraction of it.
bool samePulseLevel (double a, double b);
}
