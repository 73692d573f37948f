#include "chart/ChordDiagram.h"

#include <algorithm>

namespace ChordDiagram
{
namespace
{
    constexpr int fretsShown = 5;
    constexpr int pianoWhiteKeys = 14;   // two octaves from a C

    // Every size follows the width, so the same drawing reads at 60 points
    // on paper and at 200 pixels in the window; on a large screen the name
    // grows with the diagram, to be read from a music stand.
    double nameSize (double width) { return juce::jlimit (8.0, 56.0, width * 0.15); }
    double nameRow (double width) { return nameSize (width) * 1.4; }

    // The fretboard's proportions. The grid is as wide as a guitar's six
    // strings would make it whatever the instrument, so guitar and ukulele
    // diagrams of one width have the same height and line up in a row.
    struct Fretboard
    {
        double left, right, stringGap, fretGap, markerRow, gridTop;
        int strings;

        Fretboard (int stringCount, double x, double y, double width)
            : strings (juce::jmax (2, stringCount))
        {
            // Room on the left for the base fret's number, less on the right.
            left = x + width * 0.22;
            right = x + width * 0.90;
            const double guitarGap = (right - left) / 5;
            stringGap = (right - left) / (strings - 1);
            fretGap = guitarGap * 1.25;
            markerRow = guitarGap * 0.9;
            gridTop = y + nameRow (width) + markerRow;
        }

        double stringX (int string) const { return left + string * stringGap; }
        double fretTop (int row) const { return gridTop + row * fretGap; }             // row 0 is the nut's line
        double rowCentre (int row) const { return gridTop + (row - 0.5) * fretGap; }   // row 1 is the first fret shown
        double dotRadius() const { return juce::jmin (stringGap, fretGap) * 0.36; }
        double markerRadius() const { return juce::jmin (stringGap, markerRow) * 0.28; }
        double bottom() const { return fretTop (fretsShown) + fretGap * 0.3; }
    };

    // The typesetter is not at hand here, so text is centred on an
    // estimate of its width: half an em for Latin letters and digits, a
    // full em for the rest.
    double estimatedWidth (const juce::String& text, double size)
    {
        double width = 0;
        for (auto c : text)
            width += (c < 0x2E80 ? 0.6 : 1.0) * size;
        return width;
    }

    void centredText (ChartCanvas& canvas, const juce::String& text, double centreX, double y, double size, bool bold,
                      ChartInk ink)
    {
        canvas.text (text, centreX - estimatedWidth (text, size) / 2, y, size, bold, ink);
    }

    // A digit centred on a point: its baseline about a third of the size below.
    void numberAt (ChartCanvas& canvas, int number, double centreX, double centreY, double size, ChartInk ink)
    {
        centredText (canvas, juce::String (number), centreX, centreY - size * 0.64, size, true, ink);
    }

    void drawFretted (const ChordShape& shape, ChartCanvas& canvas, double x, double y, double width)
    {
        const int strings = (int) shape.frets.size();
        const Fretboard board (strings, x, y, width);
        const int base = shape.baseFret();
        const double line = juce::jmax (0.5, width / 120);

        for (int s = 0; s < strings; ++s)
            canvas.rule (board.stringX (s), board.fretTop (0), board.stringX (s), board.fretTop (fretsShown), line,
                         ChartInk::text);
        for (int f = 0; f <= fretsShown; ++f)
            canvas.rule (board.left, board.fretTop (f), board.right, board.fretTop (f),
                         f == 0 && base == 1 ? juce::jmax (2.0, board.fretGap * 0.25) : line, ChartInk::text);

        if (base > 1)
        {
            const double size = board.fretGap * 0.7;
            const auto label = juce::String (base);
            canvas.text (label, board.left - board.stringGap * 0.35 - estimatedWidth (label, size),
                         board.rowCentre (1) - size * 0.64, size, false, ChartInk::text);
        }

        // Above each string: a ring when it rings open, a cross when muted.
        const double markerY = board.gridTop - board.markerRow * 0.5;
        const double m = board.markerRadius();
        for (int s = 0; s < strings; ++s)
        {
            const double cx = board.stringX (s);
            if (shape.frets[(size_t) s] == 0)
                canvas.disc (cx, markerY, m, false, ChartInk::text);
            else if (shape.frets[(size_t) s] < 0)
            {
                canvas.rule (cx - m, markerY - m, cx + m, markerY + m, 1, ChartInk::text);
                canvas.rule (cx - m, markerY + m, cx + m, markerY - m, 1, ChartInk::text);
            }
        }

        const double r = board.dotRadius();
        const double digits = r * 1.3;
        const auto fingerOf = [&shape] (int s) { return s < (int) shape.fingers.size() ? shape.fingers[(size_t) s] : 0; };
        const int barreRow = shape.barreFret - base + 1;
        const bool barre = shape.barreFret > 0 && barreRow >= 1 && barreRow <= fretsShown
                        && juce::isPositiveAndBelow (shape.barreFrom, strings) && juce::isPositiveAndBelow (shape.barreTo, strings)
                        && shape.barreFrom < shape.barreTo;

        // The barre: one bar across its strings, its finger's number once,
        // at the middle of the bar.
        if (barre)
        {
            const double from = board.stringX (shape.barreFrom), to = board.stringX (shape.barreTo);
            const double cy = board.rowCentre (barreRow);
            canvas.box (from - r, cy - r, to - from + 2 * r, 2 * r, r, true, ChartInk::text);
            const int finger = fingerOf (shape.barreFrom) > 0 ? fingerOf (shape.barreFrom) : 1;
            numberAt (canvas, finger, (from + to) / 2, cy, digits, ChartInk::paper);
        }

        for (int s = 0; s < strings; ++s)
        {
            const int fret = shape.frets[(size_t) s];
            const int row = fret - base + 1;
            if (fret <= 0 || row < 1 || row > fretsShown)
                continue;
            // A string the barre already holds down at its fret has no dot of its own.
            if (barre && fret == shape.barreFret && s >= shape.barreFrom && s <= shape.barreTo
                && (fingerOf (s) == 0 || fingerOf (s) == fingerOf (shape.barreFrom)))
                continue;
            const double cx = board.stringX (s), cy = board.rowCentre (row);
            canvas.disc (cx, cy, r, true, ChartInk::text);
            if (fingerOf (s) > 0)
                numberAt (canvas, fingerOf (s), cx, cy, digits, ChartInk::paper);
        }
    }

    bool isBlack (int note)
    {
        const int pc = ((note % 12) + 12) % 12;
        return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    }

    // White keys from C, by pitch class: the white key a note is on, or
    // for a black key the white key to its left.
    int whiteIndex (int semitonesFromC)
    {
        static const int white[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
        return semitonesFromC / 12 * 7 + white[semitonesFromC % 12];
    }

    double whiteKeyHeight (double width) { return width / pianoWhiteKeys * 4.2; }

    void drawPiano (const ChordShape& shape, ChartCanvas& canvas, double x, double y, double width)
    {
        const auto [lowest, highest] = std::minmax_element (shape.notes.begin(), shape.notes.end());
        const int firstC = *lowest - ((*lowest % 12) + 12) % 12;
        // Two octaves from the C at or below the bass, a third one when a
        // wide voicing (a slash chord's bass far under its chord) needs it;
        // the keys narrow so the keyboard keeps its width and height.
        const int octaves = juce::jmax (2, (*highest - firstC) / 12 + 1);
        const int whiteKeys = 7 * octaves;

        const double keyWidth = width / whiteKeys;
        const double top = y + nameRow (width);
        const double whiteHeight = whiteKeyHeight (width);
        const double blackWidth = keyWidth * 0.6, blackHeight = whiteHeight * 0.62;

        for (int k = 0; k < whiteKeys; ++k)
        {
            canvas.box (x + k * keyWidth, top, keyWidth, whiteHeight, 0, true, ChartInk::paper);
            canvas.box (x + k * keyWidth, top, keyWidth, whiteHeight, 0, false, ChartInk::text);
        }
        for (int n = 0; n < 12 * octaves; ++n)
            if (isBlack (n))
                canvas.box (x + (whiteIndex (n) + 1) * keyWidth - blackWidth / 2, top, blackWidth, blackHeight, 0, true,
                            ChartInk::text);

        const double mark = keyWidth * 0.3;
        for (const int note : shape.notes)
        {
            const int n = note - firstC;
            if (isBlack (n))
                canvas.disc (x + (whiteIndex (n) + 1) * keyWidth, top + blackHeight - mark * 1.6, mark, true, ChartInk::accent);
            else
                canvas.disc (x + (whiteIndex (n) + 0.5) * keyWidth, top + whiteHeight - mark * 1.8, mark, true, ChartInk::accent);
        }
    }
}

double height (Instrument instrument, double width)
{
    if (instrument == Instrument::piano)
        return nameRow (width) + whiteKeyHeight (width) + width * 0.04;
    return Fretboard (6, 0, 0, width).bottom();
}

void draw (const ChordShape& shape, const juce::String& name, ChartCanvas& canvas, double x, double y, double width)
{
    // A fretted diagram's name stands over its grid, not over the room
    // kept for the base fret.
    const bool piano = shape.instrument == Instrument::piano;
    const double centre = piano ? x + width / 2 : x + width * 0.56;
    const double size = nameSize (width);
    centredText (canvas, name, centre, y, size, true, ChartInk::text);

    if (! shape.found() || (! piano && shape.frets.empty()))
    {
        centredText (canvas, juce::String::fromUTF8 ("无指型"), centre, y + nameRow (width) + size * 0.5, size * 0.8,
                     false, ChartInk::text);
        return;
    }

    if (piano)
        drawPiano (shape, canvas, x, y, width);
    else
        drawFretted (shape, canvas, x, y, width);
}
}
