#pragma once

#include "document/ChordDocument.h"

// A song as a ChordPro file, for songbook programs and musicians: title and
// artist directives, then the chords in brackets inside the timed lyric
// lines, and one chord line per bar where nothing is sung.
namespace ChordProText
{
    // Chord names shown with `transpose` and `capo` as the app's chart shows
    // them; "N.C." where there is no chord. Bars are the detected bars where
    // the song's beat grid knows its downbeats (with a "time" directive for
    // the meter); otherwise four beats of the detected tempo (the document's
    // `bpm` when none was found), counted from the grid offset.
    juce::String write (const ChordDocument& document, int transpose, int capo);
}
