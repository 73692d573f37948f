#pragma once

#include "document/ChordSymbol.h"

#include <juce_core/juce_core.h>

#include <vector>

// The instruments a chord can be shown for.
enum class Instrument
{
    guitar,    // six strings in standard tuning, E2 A2 D3 G3 B3 E4
    ukulele,   // four strings G4 C4 E4 A4 (re-entrant), written in that order
    piano
};

// Where the fingers go for one chord. A plain value; `ChordShapes::shape`
// makes it. For a fretted instrument the strings are listed in the order
// players write them: guitar from the low E, ukulele G C E A.
struct ChordShape
{
    Instrument instrument = Instrument::guitar;
    juce::String chord;          // the chord it plays, canonical name; empty when none
    std::vector<int> frets;      // per string: -1 muted, 0 open, else the fret
    std::vector<int> fingers;    // per string: 0 none, 1 index .. 4 little finger
    int barreFret = 0;           // 0: no barre; else the index finger lies across this fret
    int barreFrom = -1;          // first and last string (indices into frets) under the barre
    int barreTo = -1;
    bool standard = false;       // a hand-chosen shape players learn by name
    std::vector<int> notes;      // MIDI notes sounding: strings in the order of frets, piano low to high
    juce::StringArray names;     // piano: each note spelled for the chord with its octave ("Eb4")

    bool found() const { return ! notes.empty(); }

    // The fret a diagram starts at: 1 when every fretted note lies in frets
    // 1..5, else the lowest fretted fret.
    int baseFret() const;

    // One line for a quick look-up: frets from the first string ("x32010",
    // "(10)" for a fret above 9), or the piano's notes ("C4 E4 G4"). Empty
    // when there is no shape.
    juce::String text() const;

    bool operator== (const ChordShape& other) const;
    bool operator!= (const ChordShape& other) const { return ! operator== (other); }
};

namespace ChordShapes
{
    // MIDI notes of the open strings, in the order of ChordShape::frets;
    // empty for the piano.
    std::vector<int> tuning (Instrument instrument);

    // The shape of a chord label on an instrument. "N", an unreadable label
    // or a chord no hand can hold give a shape that is not found. Fretted
    // shapes sound exactly the chord's pitch classes where four fingers and a
    // barre can (else the fifth is left out), with a slash chord's bass the
    // lowest note; the piano voices them close above the bass, around
    // middle C.
    ChordShape shape (const juce::String& label, Instrument instrument);
    ChordShape shape (const ChordSymbol& chord, Instrument instrument);

    // How hard a shape is to play: about one per finger, more for a barre,
    // a stretch, muted strings between sounding ones, a missing fifth and the
    // height on the neck (Em 2, C 3.8, F's barre 7.5). A shape not found is
    // the hardest of all; the piano's are all 0.
    double difficulty (const ChordShape& shape);

    // "guitar", "ukulele", "piano" and back; false for another word.
    const char* word (Instrument instrument);
    bool fromWord (const juce::String& word, Instrument& instrument);
}
