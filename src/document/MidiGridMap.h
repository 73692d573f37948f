#pragma once

#include "document/ChordDocument.h"

#include <vector>

// A song's beat grid as a MIDI file's timeline, so that a file dropped into
// a DAW at the song's start stays on the song's beats and bars to its end.
// Song time 0 is position 0. The stretch before the first beat (the lead-in)
// is played at the first beat's tempo, its length rounded to whole
// sixteenths by bending that tempo slightly; from the first beat on every
// beat is one quarter note with a tempo event of its own. Bars are laid out
// so that a bar line falls on every downbeat: the lead-in and the beats
// before the first downbeat make a shorter first bar (or whole bars and
// one shorter bar), then each bar lasts up to the next downbeat. A grid
// that knows no downbeats counts its first beat as one, in 4/4.
namespace MidiGridMap
{
    // A tempo from `quarter` on (quarter notes from the file's start).
    struct Tempo
    {
        double quarter = 0;
        int microseconds = 500000;   // per quarter note, as the file stores it
    };

    // A time signature from `quarter` on, a bar line there.
    struct Meter
    {
        double quarter = 0;
        int numerator = 4;
        int denominator = 4;   // 4, 8 or 16

        bool operator== (const Meter& o) const
        {
            return quarter == o.quarter && numerator == o.numerator && denominator == o.denominator;
        }
    };

    struct Map
    {
        double leadIn = 0;             // quarters before the first beat, a whole number of sixteenths
        std::vector<Tempo> tempos;     // ascending, the first at 0
        std::vector<double> starts;    // the song time at which each tempo starts, as the file's tempos add up
        std::vector<Meter> meters;     // ascending, the first at 0; only where the bar length changes

        // Quarter notes from the file's start at `seconds` into the song,
        // through the tempos exactly as the file stores them (so a reader
        // of the file finds each event where the song has it); 0 before it.
        double quarterAt (double seconds) const;
    };

    // The map of a detected grid (see BeatGrid); an empty map for fewer
    // than two beats.
    Map of (const juce::Array<TempoPoint>& grid);
}
