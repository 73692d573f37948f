/*
 * Finds how a chord is held or played on an instrument and writes the result as text. A label is
 * parsed to a symbol; piano chords go to ChordShapeSearch::piano with the spelling to use, while
 * fretted ones try a standard shape by name first and are searched for only when there is none. A
 * chord that cannot be used comes back as an otherwise default shape with just its instrument set.
 */
#include "document/ChordShape.h"
#include "document/ChordShapeSearch.h"

#include <algorithm>
#include <set>
#include <tuple>

// Open and unplayed strings are skipped. Frets up to 5 are counted from fret 1, as is a shape with
// nothing fretted; with a highest fret of 9 and a lowest of 7 the result is 7.
int ChordShape::baseFret() const
{
    int lowest = 0, highest = 0;
    for (int fret : frets)
        if (fret > 0)
        {
            lowest = lowest == 0 ? fret : std::min (lowest, fret);
            highest = std::max (highest, fret);
        }
    return highest <= 5 ? 1 : lowest;
}

juce::String ChordShape::text() const
{
    if (! found())
        return {};

    if (instrument == Instrument::piano)
        return names.joinIntoString (" ");

    juce::String line;
    // Frets above 9 get parentheses, so 10 reads as "(10)" and not as two strings, 1 and 0.
    for (int fret : frets)
        line << (fret < 0 ? juce::String ("x") : fret > 9 ? "(" + juce::String (fret) + ")" : juce::String (fret));
    return line;
}

bool ChordShape::operator== (const ChordShape& o) const
{
    return std::tie (instrument, chord, frets, fingers, barreFret, barreFrom, barreTo, standard, notes, names)
        == std::tie (o.instrument, o.chord, o.frets, o.fingers, o.barreFret, o.barreFrom, o.barreTo, o.standard,
                     o.notes, o.names);
}

namespace
{
// The note names as the label writes them: "Db" stays Db, so the piano's
// notes are spelled as the chord is named.
juce::String rootText (const juce::String& label)
{
    const auto text = label.trim();
    // "Bbm7" gives "Bb" and "Am" gives "A".
    const int length = text.length() >= 2 && (text[1] == '#' || text[1] == 'b') ? 2 : 1;
    return text.substring (0, length);
}

juce::String bassText (const juce::String& label)
{
    const int slash = label.indexOfChar ('/');
    return slash >= 0 ? label.substring (slash + 1).trim() : juce::String();
}
} // namespace

namespace ChordShapes
{
std::vector<int> tuning (Instrument instrument)
{
    // The notes are not in rising order for every instrument: the ukulele starts at 67, above its
    // next string at 60, so the first entry need not be the lowest.
    switch (instrument)
    {
        case Instrument::guitar:  return { 40, 45, 50, 55, 59, 64 };
        case Instrument::ukulele: return { 67, 60, 64, 69 };
        case Instrument::piano:   break;
    }
    return {};
}

ChordShape shape (const juce::String& label, Instrument instrument)
{
    const auto chord = ChordSymbol::parse (label);
    // Only the piano needs the label's own text, for spelling; other instruments, and piano labels
    // that do not parse, go on to the overload below.
    if (instrument == Instrument::piano && chord.valid && chord.root >= 0)
    {
        // The written root is kept only if it reads back as the parsed pitch class; otherwise the
        // symbol's own spelling is used. The bass is treated alike.
        const bool spelledAsWritten = ChordSymbol::note (rootText (label)) == chord.root;
        const bool bassAsWritten = chord.bass < 0 || ChordSymbol::note (bassText (label)) == chord.bass;
        return ChordShapeSearch::piano (chord, spelledAsWritten ? rootText (label) : ChordSymbol::spelling (chord.root),
                                        chord.bass < 0 ? juce::String()
                                            : bassAsWritten ? bassText (label) : ChordSymbol::spelling (chord.bass));
    }
    return shape (chord, instrument);
}

ChordShape shape (const ChordSymbol& chord, Instrument instrument)
{
    ChordShape none;
    none.instrument = instrument;

    if (! chord.valid || chord.root < 0 || chord.intervals().isEmpty())
        return none;

    if (instrument == Instrument::piano)
        return ChordShapeSearch::piano (chord, ChordSymbol::spelling (chord.root),
                                        chord.bass >= 0 ? ChordSymbol::spelling (chord.bass) : juce::String());

    auto found = ChordShapeSearch::standard (chord.name(), instrument);
    if (! found.found())
    {
        ChordShapeSearch::Target target;
        // The set drops duplicates: C/G gives 0, 4 and 7, with the bass G adding nothing new.
        std::set<int> classes;
        for (int interval : chord.intervals())
            classes.insert ((chord.root + interval) % 12);
        if (chord.bass >= 0)
            classes.insert (chord.bass);
        target.pitchClasses.assign (classes.begin(), classes.end());
        // A guitar always wants the chord's bass at the bottom; the
        // ukulele's re-entrant G has no real bass, so only a slash chord
        // asks for one.
        target.lowest = chord.bass >= 0 ? chord.bass : instrument == Instrument::guitar ? chord.root : -1;
        // The fifth is named only when the chord has a perfect one that is not also its bass: G
        // for a plain C, none for C/G.
        if (chord.intervals().contains (7) && chord.bass != (chord.root + 7) % 12)
            target.fifth = (chord.root + 7) % 12;
        found = ChordShapeSearch::fretted (target, instrument);
    }
    if (found.found())
        found.chord = chord.name();
    return found;
}

const char* word (Instrument instrument)
{
    switch (instrument)
    {
        case Instrument::ukulele: return "ukulele";
        case Instrument::piano:   return "piano";
        case Instrument::guitar:  break;
    }
    return "guitar";
}

bool fromWord (const juce::String& text, Instrument& instrument)
{
    // Matching against word() keeps reading and writing in step; unknown text leaves `instrument`
    // as it was.
    for (auto candidate : { Instrument::guitar, Instrument::ukulele, Instrument::piano })
        if (text == word (candidate))
        {
            instrument = candidate;
            return true;
        }
    return false;
}
} // namespace ChordShapes
