// Chord labels arrive from analysis files, the saved session and the user's
// typing, so the parser meets any text. Besides not crashing, every label it
// accepts must survive its own canonical spelling and transposition.
#include "document/ChordSymbol.h"
#include "document/Harmony.h"
#include "FuzzCheck.h"

namespace
{
bool sameChord (const ChordSymbol& a, const ChordSymbol& b)
{
    return a.root == b.root && a.bass == b.bass && a.quality == b.quality && a.valid == b.valid;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Labels reach the parser as JUCE strings made from checked text (the
    // XML reader's, the text editor's), never from raw bytes; this makes one
    // the same way a file's text is made.
    const auto label = fuzz::text (data, size);
    const auto chord = ChordSymbol::parse (label);
    const auto name = chord.name();
    const auto notes = chord.notes (4);

    fuzz::require (chord.root >= -1 && chord.root < 12 && chord.bass >= -1 && chord.bass < 12, "pitch classes in range");

    for (auto note : notes)
        fuzz::require (note >= 0 && note <= 127, "MIDI notes in range");

    if (! chord.valid || chord.root < 0)
    {
        fuzz::require (notes.isEmpty(), "no notes for no chord or an invalid label");
        fuzz::require (Harmony::shifted (label, 5) == label, "an unplayable label shifts to itself");
        return 0;
    }

    fuzz::require (! chord.intervals().isEmpty(), "a valid chord has intervals");
    fuzz::require (sameChord (ChordSymbol::parse (name), chord), "the canonical name reads back as the same chord");

    for (int semitones : { -25, -13, -1, 1, 7, 12, 14 })
    {
        const auto moved = ChordSymbol::parse (Harmony::shifted (label, semitones));
        fuzz::require (moved.valid && moved.quality == chord.quality, "a shifted chord keeps its quality");
        fuzz::require (Harmony::shifted (moved.name(), -semitones) == name, "shifting back gives the canonical name");
    }

    return 0;
}
