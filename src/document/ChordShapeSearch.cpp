#include "document/ChordShapeSearch.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
constexpr int highestWindow = 12;   // the lowest fretted fret of a shape goes no higher
constexpr int frame = 4;            // fretted notes lie within four frets

// The parts of a shape's difficulty, so the search and `difficulty` weigh
// a shape the same way.
double cost (const ChordShape& shape, bool fifthMissing)
{
    if (! shape.found())
        return 100.0;
    if (shape.instrument == Instrument::piano)
        return 0.0;

    int lowest = 0, highest = 0, fingers = 0;
    for (size_t s = 0; s < shape.frets.size(); ++s)
        if (shape.frets[s] > 0)
        {
            lowest = lowest == 0 ? shape.frets[s] : std::min (lowest, shape.frets[s]);
            highest = std::max (highest, shape.frets[s]);
        }
    for (int finger : shape.fingers)
        fingers = std::max (fingers, finger);

    double total = fingers;
    // A finger flat across two strings is little work; across four or six
    // steel strings it is the barre beginners dread. A ukulele's nylon
    // strings on a short neck barre easily.
    const bool ukulele = shape.instrument == Instrument::ukulele;
    if (shape.barreFret > 0)
    {
        const int across = shape.barreTo - shape.barreFrom + 1;
        total += ukulele ? (across <= 3 ? 1.0 : 1.5) : across <= 2 ? 1.0 : across >= 5 ? 3.0 : 2.5;
    }

    const int stretch = highest - lowest;
    total += stretch >= 3 ? 2.0 : stretch == 2 ? 0.5 : 0.0;
    // Up to the fifth fret the hand still feels the nut; above it every
    // fret is further from the shapes players know. Ukulele players seldom
    // leave the first frets at all.
    if (lowest > 1)
        total += (ukulele ? 0.3 : 0.15) * (std::min (lowest, 5) - 1) + (ukulele ? 0.5 : 0.35) * std::max (0, lowest - 5);

    // Muting the bass strings is easy (the thumb or the picking hand skips
    // them); a muted string between sounding ones, or the top strings, is
    // not. A ukulele is strummed across all four.
    const int strings = (int) shape.frets.size();
    int first = 0;
    while (first < strings && shape.frets[(size_t) first] < 0)
        ++first;
    int last = strings - 1;
    while (last >= 0 && shape.frets[(size_t) last] < 0)
        --last;
    total += (ukulele ? 4.0 : 0.3) * first;
    total += (ukulele ? 4.0 : 1.0) * (strings - 1 - last);
    for (int s = first; s <= last; ++s)
        if (shape.frets[(size_t) s] < 0)
            total += 4.0;

    // Open strings belong to the shapes at the nut: beside notes on the
    // fourth fret they make a shape few players learn (the search does not
    // offer a guitar shape that mixes them with higher frets at all).
    if (highest >= 4)
        for (int fret : shape.frets)
            if (fret == 0)
                total += ukulele ? 1.0 : 3.0;

    // A shape players learn by name is easier than one worked out for the
    // occasion, however few its fingers. Among worked-out guitar shapes the
    // full barre is the one songbooks print: four strings sound thin and
    // leave the player to damp the rest.
    if (! shape.standard)
    {
        total += 1.0;
        if (! ukulele && shape.notes.size() <= 4)
            total += 3.0;
    }

    // A shape without its fifth sounds hollow; the open shapes that leave
    // it out (C7) are the ones players choose anyway.
    if (fifthMissing && ! shape.standard)
        total += 5.0;
    return total;
}

bool missesFifth (const ChordShape& shape, const ChordShapeSearch::Target& target)
{
    if (target.fifth < 0)
        return false;
    for (int note : shape.notes)
        if (note % 12 == target.fifth)
            return false;
    return true;
}

struct Search
{
    const ChordShapeSearch::Target& target;
    Instrument instrument;
    std::vector<int> tuning;
    std::vector<int> frets;
    ChordShape best;
    std::tuple<double, int, int, std::vector<int>> bestRank;

    bool wanted (int pitch) const
    {
        return std::find (target.pitchClasses.begin(), target.pitchClasses.end(), pitch % 12)
               != target.pitchClasses.end();
    }

    void look (int window)
    {
        frets.assign (tuning.size(), -1);
        step (0, window);
    }

    void step (size_t string, int window)
    {
        if (string == tuning.size())
        {
            judge();
            return;
        }
        frets[string] = -1;
        step (string + 1, window);

        if (wanted (tuning[string]) && (instrument == Instrument::ukulele || window <= 2))
        {
            frets[string] = 0;
            step (string + 1, window);
        }
        for (int fret = std::max (1, window); fret < window + frame; ++fret)
            if (wanted (tuning[string] + fret))
            {
                frets[string] = fret;
                step (string + 1, window);
            }
        frets[string] = -1;
    }

    void judge()
    {
        ChordShape shape;
        shape.instrument = instrument;
        shape.frets = frets;
        shape.notes = ChordShapeSearch::sounding (frets, tuning);

        const size_t minimum = instrument == Instrument::guitar ? 4 : 3;
        if (shape.notes.size() < minimum)
            return;

        int missing = 0;
        for (int pitch : target.pitchClasses)
            if (std::none_of (shape.notes.begin(), shape.notes.end(), [pitch] (int n) { return n % 12 == pitch; }))
                ++missing;
        const bool fifthMissing = missesFifth (shape, target);
        if (missing > (fifthMissing ? 1 : 0))
            return;

        if (target.lowest >= 0 && *std::min_element (shape.notes.begin(), shape.notes.end()) % 12 != target.lowest)
            return;

        if (! ChordShapeSearch::finger (shape))
            return;

        // Equal costs: the lower shape, then the fuller sound, wins, so the
        // choice never depends on the order of the search.
        const auto rank = std::make_tuple (cost (shape, fifthMissing),
                                           *std::max_element (frets.begin(), frets.end()),
                                           -(int) shape.notes.size(), frets);
        if (! best.found() || rank < bestRank)
        {
            bestRank = rank;
            best = shape;
        }
    }
};
} // namespace

namespace ChordShapeSearch
{
std::vector<int> sounding (const std::vector<int>& frets, const std::vector<int>& tuning)
{
    std::vector<int> notes;
    for (size_t s = 0; s < frets.size() && s < tuning.size(); ++s)
        if (frets[s] >= 0)
            notes.push_back (tuning[s] + frets[s]);
    return notes;
}

bool finger (ChordShape& shape)
{
    const int strings = (int) shape.frets.size();
    shape.fingers.assign ((size_t) strings, 0);
    shape.barreFret = 0;
    shape.barreFrom = shape.barreTo = -1;

    int lowest = 0, fretted = 0;
    for (int fret : shape.frets)
        if (fret > 0)
        {
            lowest = lowest == 0 ? fret : std::min (lowest, fret);
            ++fretted;
        }
    if (fretted == 0)
        return true;

    // More notes than fingers, or three or more on the lowest fret: the
    // index lies across that fret, from its lowest string there to its
    // highest, where every string under it is held at that fret or above.
    int from = -1, to = -1, atLowest = 0;
    for (int s = 0; s < strings; ++s)
        if (shape.frets[(size_t) s] == lowest)
        {
            from = from < 0 ? s : from;
            to = s;
            ++atLowest;
        }
    bool barrable = from < to;
    for (int s = from; barrable && s <= to; ++s)
        barrable = shape.frets[(size_t) s] >= lowest;
    if (fretted > 4 && ! barrable)
        return false;
    if (barrable && (fretted > 4 || atLowest >= 3))
    {
        shape.barreFret = lowest;
        shape.barreFrom = from;
        shape.barreTo = to;
    }

    // Fingers go up with the frets, string by string at equal frets, and no
    // finger reaches further above the index than its number: the little
    // finger takes the fourth fret of the frame.
    int previous = shape.barreFret > 0 ? 1 : 0;
    for (int fret = lowest; fret < lowest + frame; ++fret)
        for (int s = 0; s < strings; ++s)
        {
            if (shape.frets[(size_t) s] != fret)
                continue;
            if (shape.barreFret > 0 && fret == lowest)
            {
                shape.fingers[(size_t) s] = 1;
                continue;
            }
            const int next = std::max (previous + 1, fret - lowest);
            if (next > 4)
                return false;
            shape.fingers[(size_t) s] = next;
            previous = next;
        }
    return true;
}

ChordShape fretted (const Target& target, Instrument instrument)
{
    Search search { target, instrument, ChordShapes::tuning (instrument), {}, {}, {} };
    search.best.instrument = instrument;
    if (search.tuning.empty() || target.pitchClasses.empty())
        return search.best;

    for (int window = 0; window <= highestWindow; ++window)
        search.look (window);
    return search.best;
}
} // namespace ChordShapeSearch

namespace ChordShapes
{
double difficulty (const ChordShape& shape)
{
    bool fifthMissing = false;
    const auto chord = ChordSymbol::parse (shape.chord);
    if (chord.valid && chord.root >= 0 && chord.intervals().contains (7))
    {
        const int fifth = (chord.root + 7) % 12;
        fifthMissing = std::none_of (shape.notes.begin(), shape.notes.end(), [fifth] (int n) { return n % 12 == fifth; });
    }
    return cost (shape, fifthMissing);
}
} // namespace ChordShapes
