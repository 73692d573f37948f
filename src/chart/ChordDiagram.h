#pragma once

#include "chart/ChartServices.h"
#include "document/ChordShape.h"

// One chord's diagram as players read it: for a guitar or ukulele the
// fretboard seen from the front (strings upright, the nut or the base fret on
// top, a ring over an open string, a cross over a muted one, a dot per finger
// with its number, the barre as one bar); for the piano two octaves of keys
// with the pressed ones marked. Drawn on any ChartCanvas, so the window and
// the printed chart show the same picture.
namespace ChordDiagram
{
    // The height of a diagram `width` points wide, its name included.
    double height (Instrument instrument, double width);

    // Draws `shape` with `name` above it, top-left corner at x, y. A shape
    // that was not found draws its name and "无指型".
    void draw (const ChordShape& shape, const juce::String& name, ChartCanvas& canvas, double x, double y, double width);
}
