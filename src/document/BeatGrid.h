#pragma once

#include "document/ChordDocument.h"

#include <vector>

// The song's own beat grid, as the document carries it: the tempo map of a
// document that is not a capture, one point per beat. A point's `beat`
// counts beats from the grid's first (0, 1, 2, ...; every beat is a quarter
// note), its `bpm` is the tempo up to the next beat, its `barBeat` the
// beat's place in its bar (1 = downbeat). Pure functions on that list; a
// captured tempo map (a few tempo changes) answers the position questions
// the same way.
namespace BeatGrid
{
    // Whether the document's tempo map is a detected beat grid.
    bool present (const ChordDocument& document);

    // The grid for beats at `times` (ascending seconds) with their places
    // in the bar (`inBar`, same length, or empty when not known).
    juce::Array<TempoPoint> make (const std::vector<double>& times, const std::vector<int>& inBar);

    // The beats' times and places again, as a grid's reader wants them.
    std::vector<double> times (const juce::Array<TempoPoint>& grid);

    // Beats per bar: the most common distance between downbeats; 0 when the
    // grid knows no downbeats.
    int beatsPerBar (const juce::Array<TempoPoint>& grid);

    // The median of the beat tempos, 0 with fewer than two beats.
    double tempo (const juce::Array<TempoPoint>& grid);

    // Musical position (in quarter notes, on the points' `beat` scale) at a
    // time, and the time of a position: the tempo of the point in force,
    // extended before the first point with the first point's tempo.
    double beatAt (const juce::Array<TempoPoint>& grid, double time);
    double timeAt (const juce::Array<TempoPoint>& grid, double beat);

    // The index of the beat nearest to `time`; -1 for an empty grid.
    int nearest (const juce::Array<TempoPoint>& grid, double time);

    // The times of the downbeats, ascending.
    std::vector<double> downbeats (const juce::Array<TempoPoint>& grid);

    // The least-squares straight line through points (x, y): how beats,
    // taps or bars counted one by one keep to a steady pace (the slope) and
    // where it starts (the value at x = 0), without any one of them deciding.
    struct Line
    {
        double slope = 0.0;
        double intercept = 0.0;
        double at (double x) const { return intercept + slope * x; }
    };
    Line line (const std::vector<double>& x, const std::vector<double>& y);
    // Through `count` values y[0..count) at x = 0, 1, 2, ...
    Line line (const double* y, int count);
}
