#include "document/ChordShape.h"

// Placeholder while the shape search is written: every chord comes back
// without a shape.
int ChordShape::baseFret() const { return 1; }
juce::String ChordShape::text() const { return {}; }
bool ChordShape::operator== (const ChordShape& o) const
{
    return std::tie (instrument, chord, frets, fingers, barreFret, barreFrom, barreTo, standard, notes)
        == std::tie (o.instrument, o.chord, o.frets, o.fingers, o.barreFret, o.barreFrom, o.barreTo, o.standard, o.notes);
}

namespace ChordShapes
{
std::vector<int> tuning (Instrument) { return {}; }
ChordShape shape (const juce::String& label, Instrument instrument) { return shape (ChordSymbol::parse (label), instrument); }
ChordShape shape (const ChordSymbol&, Instrument instrument) { ChordShape s; s.instrument = instrument; return s; }
double difficulty (const ChordShape&) { return 100.0; }
const char* word (Instrument instrument)
{
    return instrument == Instrument::ukulele ? "ukulele" : instrument == Instrument::piano ? "piano" : "guitar";
}
bool fromWord (const juce::String& w, Instrument& instrument)
{
    for (auto i : { Instrument::guitar, Instrument::ukulele, Instrument::piano })
        if (w == word (i)) { instrument = i; return true; }
    return false;
}
}
