#pragma once

#include "document/ChordDocument.h"

#include <vector>

// Where the practice click falls: the song's beats as the metronome and the
// count-in need them. Pure functions of the document.
namespace PracticeBeats
{
    struct Beats
    {
        std::vector<double> times;     // seconds, ascending
        std::vector<bool> downbeats;   // same length: the bar's first beat
    };

    // The detected beat grid where the document has one (its downbeats
    // where it knows them, else every fourth beat from its first); otherwise
    // the export tempo `bpm` through the grid offset, bars of four starting
    // there. Only beats inside the song.
    Beats of (const ChordDocument& document, double bpm);

    // One bar counted in before the song plays from `start`: `beats` clicks
    // `period` seconds of song time apart (at the song's own speed), the
    // first a downbeat, and `lead` seconds of song time from the first click
    // to `start`, so that the song's next beat comes one period after the
    // last click, where a musician counting expects it.
    struct CountIn
    {
        int beats = 4;
        double period = 0.5;
        double lead = 2.0;
    };
    CountIn countIn (const Beats& beats, double start, double bpm);
}
