#pragma once

#include <juce_core/juce_core.h>

// What the chart needs from a platform's text and graphics services. The
// layout and the page drawing only talk to these, so they run unchanged on
// any back end (and under test with a recording canvas).

// The chart's colours.
enum class ChartInk
{
    text,     // 0.09, 0.09, 0.08
    accent,   // 0.84, 0.26, 0.16
    rule,     // 0.83, 0.83, 0.80
    paper     // white: text on a filled dot
};

struct ChartRgb
{
    double red, green, blue;
};

ChartRgb chartRgb (ChartInk ink);

// The platform typesetter, always in the regular face.
class ChartTypesetter
{
public:
    virtual ~ChartTypesetter() = default;

    // Breaks one line of text (no line breaks in it) where the typesetter
    // suggests, so that each piece fits `width` points at `size` points.
    // Pieces are in order and together give the line back.
    virtual juce::StringArray breakLine (const juce::String& line, double width, double size) const = 0;
};

// One page being drawn. Coordinates are points from the page's top-left
// corner, growing downwards.
class ChartCanvas
{
public:
    virtual ~ChartCanvas() = default;

    virtual void fillPage() = 0;  // white, the whole page
    virtual void rule (double x1, double y1, double x2, double y2, double width, ChartInk ink) = 0;

    // One unwrapped line: `y` is the top of the line, the baseline lies at y + size.
    virtual void text (const juce::String& text, double x, double y, double size, bool bold, ChartInk ink) = 0;

    // A circle: filled (a finger) or outlined with a 1-point line (an open string).
    virtual void disc (double centreX, double centreY, double radius, bool filled, ChartInk ink) = 0;
    // A rectangle, filled or outlined with a 1-point line, corners rounded by `cornerRadius`
    // (a barre is a filled box with cornerRadius = height / 2; piano keys are boxes).
    virtual void box (double x, double y, double width, double height, double cornerRadius, bool filled, ChartInk ink) = 0;
};
