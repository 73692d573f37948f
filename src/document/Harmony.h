#pragma once

#include <juce_core/juce_core.h>

struct ChordDocument;

// Arithmetic on chord labels and keys. Keys are written as chord names:
// "C" for C major, "Cm" for C minor, empty for no key.
namespace Harmony
{
    // The label moved by a number of semitones, in canonical spelling.
    // "No chord" and labels that do not parse come back exactly as given.
    juce::String shifted (const juce::String& label, int semitones);

    // How a label is shown to a player: sounding at `transpose`, fingered
    // with a capo on `capo` (the shape sits `capo` semitones lower). Both
    // values are truncated to whole numbers, as the engine's parameters are.
    juce::String displayed (const juce::String& label, double transpose, double capo);

    // Key estimated from the chord timeline, or empty when the timeline is
    // too short or too bare to tell.
    juce::String estimate (const ChordDocument& document);

    // "发声 <key> / Capo <n> 品 / 指型 <shape key>" for the key in use.
    juce::String summary (const ChordDocument& document, int transpose);
}
