/*
 * Turns a chord name into a ready-made guitar or ukulele fingering. Each table row keeps frets and
 * fingers as short strings; the lookup unpacks them into per-string numbers, works out the barre
 * from the fingers, and derives the sounding notes from the frets and the instrument's tuning.
 * Playability is not checked here, so a row is taken exactly as written.
 */
#include "document/ChordShapeSearch.h"

#include <cstring>

namespace
{
// The frets and fingers of a row are read with one shared index, so they must be equally long,
// with one character per string in the order of ChordShapes::tuning. A single digit per string
// also means no fret above the ninth can be stored.
struct Standard
{
    Instrument instrument;
    // Compared as exact text, so it must be spelled as ChordSymbol::name writes it: a row called
    // "A#m" would not be found under "Bbm".
    const char* name;      // canonical chord name
    const char* frets;     // one character a string: 'x' muted, '0'..'9'
    const char* fingers;   // one character a string: '0' none, '1'..'4'
};

// The open shapes players learn first and call by name; the search finds
// movable shapes, but where one of these exists a player expects it.
const Standard standards[] = {
    // Guitar, from the low E string.
    { Instrument::guitar, "C",     "x32010", "032010" },
    { Instrument::guitar, "C7",    "x32310", "032410" },
    { Instrument::guitar, "Cmaj7", "x32000", "032000" },
    { Instrument::guitar, "Cadd9", "x32030", "021030" },
    { Instrument::guitar, "C/E",   "032010", "032010" },
    { Instrument::guitar, "C/G",   "332010", "432010" },
    { Instrument::guitar, "D",     "xx0232", "000132" },
    { Instrument::guitar, "D7",    "xx0212", "000213" },
    { Instrument::guitar, "Dmaj7", "xx0222", "000123" },
    { Instrument::guitar, "Dm",    "xx0231", "000231" },
    { Instrument::guitar, "Dm7",   "xx0211", "000211" },
    { Instrument::guitar, "Dm6",   "xx0201", "000201" },
    { Instrument::guitar, "Dsus2", "xx0230", "000130" },
    { Instrument::guitar, "Dsus4", "xx0233", "000134" },
    { Instrument::guitar, "D6",    "xx0202", "000102" },
    { Instrument::guitar, "D/F#",  "2x0232", "200143" },
    { Instrument::guitar, "E",     "022100", "023100" },
    { Instrument::guitar, "E7",    "020100", "020100" },
    { Instrument::guitar, "Emaj7", "021100", "031200" },
    { Instrument::guitar, "Em",    "022000", "023000" },
    { Instrument::guitar, "Em7",   "020000", "020000" },
    { Instrument::guitar, "Em6",   "022020", "023040" },
    { Instrument::guitar, "Esus4", "022200", "023400" },
    { Instrument::guitar, "E6",    "022120", "023140" },
    { Instrument::guitar, "Fmaj7", "xx3210", "003210" },
    { Instrument::guitar, "G",     "320003", "210003" },
    { Instrument::guitar, "G7",    "320001", "320001" },
    { Instrument::guitar, "Gmaj7", "320002", "320001" },
    { Instrument::guitar, "G6",    "320000", "210000" },
    { Instrument::guitar, "G/B",   "x20003", "010003" },
    { Instrument::guitar, "A",     "x02220", "001230" },
    { Instrument::guitar, "A7",    "x02020", "002030" },
    { Instrument::guitar, "Amaj7", "x02120", "002130" },
    { Instrument::guitar, "Am",    "x02210", "002310" },
    { Instrument::guitar, "Am7",   "x02010", "002010" },
    { Instrument::guitar, "Am6",   "x02212", "002314" },
    { Instrument::guitar, "Asus2", "x02200", "001200" },
    { Instrument::guitar, "Asus4", "x02230", "001240" },
    { Instrument::guitar, "A6",    "x02222", "001111" },
    { Instrument::guitar, "B7",    "x21202", "021304" },
    { Instrument::guitar, "Bm7",   "x20202", "010203" },
    // The first barre chords a player meets, by the names they learn them.
    { Instrument::guitar, "F",     "133211", "134211" },
    { Instrument::guitar, "Fm",    "133111", "134111" },
    { Instrument::guitar, "Bb",    "x13331", "012341" },
    { Instrument::guitar, "Bm",    "x24432", "013421" },
    { Instrument::guitar, "F#m",   "244222", "134111" },
    { Instrument::guitar, "Cm",    "x35543", "013421" },
    { Instrument::guitar, "Gm",    "355333", "134111" },
    { Instrument::guitar, "Bb7",   "x13131", "013141" },
    { Instrument::guitar, "C#m",   "x46654", "013421" },
    { Instrument::guitar, "Bbm",   "x13321", "013421" },
    { Instrument::guitar, "F7",    "131211", "131211" },
    { Instrument::guitar, "Gm7",   "353333", "131111" },

    // Ukulele, G C E A.
    { Instrument::ukulele, "C",     "0003", "0003" },
    { Instrument::ukulele, "Cm",    "0333", "0111" },
    { Instrument::ukulele, "C7",    "0001", "0001" },
    { Instrument::ukulele, "Cmaj7", "0002", "0002" },
    { Instrument::ukulele, "Csus4", "0013", "0013" },
    { Instrument::ukulele, "C#",    "1114", "1114" },
    { Instrument::ukulele, "D",     "2220", "1230" },
    { Instrument::ukulele, "Dmaj7", "2224", "1113" },
    { Instrument::ukulele, "Dm",    "2210", "2310" },
    { Instrument::ukulele, "D7",    "2223", "1112" },
    { Instrument::ukulele, "Dm7",   "2213", "2314" },
    { Instrument::ukulele, "E",     "1402", "1403" },
    { Instrument::ukulele, "Em",    "0432", "0321" },
    { Instrument::ukulele, "E7",    "1202", "1203" },
    { Instrument::ukulele, "Em7",   "0202", "0102" },
    { Instrument::ukulele, "F",     "2010", "2010" },
    { Instrument::ukulele, "F7",    "2313", "2314" },
    { Instrument::ukulele, "G",     "0232", "0132" },
    { Instrument::ukulele, "Gm",    "0231", "0231" },
    { Instrument::ukulele, "G7",    "0212", "0213" },
    { Instrument::ukulele, "Gsus4", "0233", "0123" },
    { Instrument::ukulele, "A",     "2100", "2100" },
    { Instrument::ukulele, "Am",    "2000", "2000" },
    { Instrument::ukulele, "A7",    "0100", "0100" },
    { Instrument::ukulele, "Am7",   "0000", "0000" },
    { Instrument::ukulele, "Asus4", "2200", "1200" },
    { Instrument::ukulele, "Bb",    "3211", "3211" },
    { Instrument::ukulele, "Bm",    "4222", "3111" },
    { Instrument::ukulele, "B7",    "2322", "1211" },
};
} // namespace

namespace ChordShapeSearch
{
// The first row matching both instrument and name wins, so a second row for the same pair would
// have no effect. The chord field is left empty. Without a match only the instrument is set, and
// found() is false because there are no notes.
ChordShape standard (const juce::String& name, Instrument instrument)
{
    ChordShape shape;
    shape.instrument = instrument;

    for (const auto& entry : standards)
    {
        if (entry.instrument != instrument || name != entry.name)
            continue;

        for (size_t s = 0; s < std::strlen (entry.frets); ++s)
        {
            // 'x' becomes -1 and a digit its own value: "x32010" is stored as -1, 3, 2, 0, 1, 0.
            shape.frets.push_back (entry.frets[s] == 'x' ? -1 : entry.frets[s] - '0');
            shape.fingers.push_back (entry.fingers[s] - '0');
        }
        // Four fingers on four strings at one fret read as a barre.
        int from = -1, to = -1, count = 0;
        for (size_t s = 0; s < shape.fingers.size(); ++s)
            if (shape.fingers[s] == 1)
            {
                from = from < 0 ? (int) s : from;
                to = (int) s;
                ++count;
            }
        // A lone index finger is no barre, so barreFret stays 0. For guitar F, fingers "134211"
        // put the index on strings 0, 4 and 5, giving a barre from 0 to 5; the strings between are
        // held higher by other fingers. Two strings are enough here, while finger() wants three on
        // the lowest fret or more than four fretted notes.
        if (count >= 2)
        {
            // Only the first index-finger string is read, so a row must give all its '1' fingers
            // the same fret.
            shape.barreFret = shape.frets[(size_t) from];
            shape.barreFrom = from;
            shape.barreTo = to;
        }
        // Spares the shape the surcharges cost() adds to worked-out shapes, including the one for
        // a missing fifth, which guitar C7 "x32310" would otherwise pay.
        shape.standard = true;
        // Needs the frets filled in first. Guitar C gives 48, 52, 55, 60, 64; the muted low E adds
        // no note.
        shape.notes = sounding (shape.frets, ChordShapes::tuning (instrument));
        return shape;
    }
    return shape;
}
} // namespace ChordShapeSearch
