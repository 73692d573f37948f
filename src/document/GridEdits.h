#pragma once

#include "document/ChordDocument.h"

#include <vector>

// The corrections a musician makes to a song's beat grid, and the chords
// moved onto it. Each is all-or-nothing like the document's own edits: true
// when the document changed, false (document untouched) when there is
// nothing to correct. A grid correction marks the grid as the user's
// (`gridEdited`), so that a new analysis keeps it.
namespace GridEdits
{
    // The grid counted half the real pulse: a beat goes halfway between each
    // pair. The meter stays, counted on from the same downbeat, so one old
    // bar becomes two bars of the new beats.
    bool doubleTempo (ChordDocument&);

    // The grid counted twice the real pulse: every second beat goes, those
    // that keep the most downbeats staying. The meter stays, counted from the
    // first downbeat, so two old bars become one.
    bool halveTempo (ChordDocument&);

    // The beat nearest to `time` becomes the first beat of its bar; the
    // places of all beats are counted again from it, the meter kept (4 when
    // the grid knew none).
    bool makeDownbeat (ChordDocument&, double time);

    // `beatsPerBar` beats to the bar (2..12), counted from the first downbeat.
    bool setMeter (ChordDocument&, int beatsPerBar);

    // Every beat moved by `seconds` (later when positive); beats pushed
    // outside the song go.
    bool nudge (ChordDocument&, double seconds);

    // A steady grid over the whole song at the tempo and phase of the user's
    // taps (seconds into the song, ascending, at least `minimumTaps`, evenly
    // spaced within a quarter of a beat, 30..300 BPM). The meter and the bar
    // phase of the grid there was stay; without one the first tap is a
    // downbeat of 4/4. Also makes a grid for a song that had none.
    constexpr int minimumTaps = 4;
    bool tap (ChordDocument&, const std::vector<double>& taps);

    // Every chord border inside the song moved to its nearest beat, as long
    // as that beat is within half a beat of it and no span falls under the
    // document's shortest length (such a border stays). Chords only: the
    // grid is not touched.
    bool snapChords (ChordDocument&);
}
