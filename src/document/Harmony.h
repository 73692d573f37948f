#pragma once

#include "document/ChordSymbol.h"

#include <juce_core/juce_core.h>

#include <functional>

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

    // Whether the user chose the song's key: any chosen text counts.
    bool keyChosen (const ChordDocument& document);

    // The key in use: the user's choice as written, else the estimate; empty
    // when neither.
    juce::String songKey (const ChordDocument& document);

    // The same rule with the estimate supplied by the caller (from a cache),
    // asked for only when no key was chosen.
    juce::String songKey (const ChordDocument& document, const std::function<juce::String()>& estimated);

    // How a key names black keys, read as a musician reads the key's name:
    // G, D, A, E, B, F#, C# and E, B, F#, C#, G#, D#, A# minor take sharps;
    // F, Bb, Eb, Ab, Db, Gb, Cb and D, G, C, F, Bb, Eb, Ab minor take flats;
    // C, A minor, no key and a name that is no key keep the canonical
    // spelling. A name that is no real key signature (G#, Dbm) is read as
    // its enharmonic (Ab, C#m).
    ChordSymbol::Accidentals accidentals (const juce::String& key);

    // The key moved with the chords: as written when the shift is a whole
    // number of octaves (a chosen "Db" stays Db), else `shifted`.
    juce::String keyShifted (const juce::String& key, int semitones);

    // A chord's name spelled for `key`: the root as the degree of the key it
    // is (in Ab the chord a fourth up is Db, in B the sixth is G#m; the
    // raised seventh of a minor key is sharp), with the signature's
    // accidentals where a degree would need Cb, Fb, E#, B# or a double
    // accidental; a bass that is a tone of the chord as that tone (D7/F#).
    // C major and A minor, and no key, give the canonical names' spelling
    // for what those keys meet most. "N" for no chord.
    juce::String nameIn (const ChordSymbol& symbol, const juce::String& key);

    // `nameIn` for a label; "no chord" and labels that do not parse come
    // back exactly as given.
    juce::String spelled (const juce::String& label, const juce::String& key);

    // `displayed` spelled for `songKey` moved the same way as the label.
    juce::String displayed (const juce::String& label, double transpose, double capo, const juce::String& songKey);

    // "发声 <key> / Capo <n> 品 / 指型 <shape key>" for the key in use.
    juce::String summary (const ChordDocument& document, int transpose);
}
