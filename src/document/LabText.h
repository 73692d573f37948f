#pragma once

#include "document/ChordDocument.h"

// Chord labels as chord-recognition research writes them (MIREX, Harte et
// al.): "start end label" lines with labels such as C:maj, A:min7, C:maj/3
// and N, so results can be scored with the standard tools.
namespace LabText
{
    // A label of this system in Harte form; "N" for no chord, "X" for a label
    // that does not parse.
    juce::String harte (const juce::String& label);

    // One line per span, times in seconds with six decimals, labels at
    // sounding pitch: moved by `transpose`, never written as capo shapes, as
    // scoring tools compare them with what is heard.
    juce::String write (const ChordDocument& document, int transpose);
}
