#pragma once

#include "document/ChordDocument.h"

// The simplified reading for beginners: every chord as major, minor or a
// dominant seventh. Slash basses are dropped; sixths, major sevenths, added
// ninths, suspensions and augmented chords read as their major triad; minor
// sixths and sevenths, diminished and half-diminished chords as minor.
namespace SimpleChords
{
    // The simplified label, in canonical spelling; "N" and labels that do
    // not parse come back as given.
    juce::String label (const juce::String& label);

    // A copy of the document with every chord label simplified; times, lyrics
    // and every other field unchanged.
    ChordDocument document (const ChordDocument& document);
}
