#pragma once

#include "document/ChordDocument.h"

// What the engine needs around ChordDocument::midi: turning its parameter
// values into export settings, the user's words for the result, and the file
// name for a drag-out copy.
namespace MidiExport
{
    struct Settings
    {
        bool snap = false;    // quantise to the grid
        int subdivision = 1;  // grid steps per quarter note: 1, 2 or 4
        int transpose = 0;    // semitones added to every note
        int octave = 3;       // chord tones from MIDI note 48 up, bass an octave lower
    };

    // From the raw values of the `timing`, `grid` and `transpose` parameters.
    // The capo is deliberately absent: the file sounds at concert pitch.
    Settings fromParameters (double timing, double grid, double transpose);

    // The document as the engine exports it: its `bpm` replaced by the `bpm`
    // parameter, then written with `settings`. With beat snap a document
    // with a detected beat grid follows the grid instead of that tempo.
    bool write (ChordDocument document, double bpm, const Settings& settings, const juce::File& file);

    // "MIDI 已导出。…" on success (saying it sits on the host's bars when it
    // does), "没有可导出的和弦音符，或文件无法写入。" otherwise.
    juce::String message (bool exported, bool onHostBars = false);

    // A fresh "VORLA-Chords-<32 hex digits>.mid" in `folder` (not created).
    juce::File dragFile (const juce::File& folder);
}
