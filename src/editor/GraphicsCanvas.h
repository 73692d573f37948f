#pragma once

#include "chart/ChartServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The chart's drawing surface over a component's graphics, so that the
// window draws a chord diagram with the very code that prints it. One point
// of the chart is one pixel here; the chart's inks keep their colours.
class GraphicsCanvas : public ChartCanvas
{
public:
    // `page` is what fillPage paints: the area the drawing lies on.
    GraphicsCanvas (juce::Graphics& graphics, juce::Rectangle<float> page);

    void fillPage() override;
    void rule (double x1, double y1, double x2, double y2, double width, ChartInk ink) override;
    void text (const juce::String& text, double x, double y, double size, bool bold, ChartInk ink) override;
    void disc (double centreX, double centreY, double radius, bool filled, ChartInk ink) override;
    void box (double x, double y, double width, double height, double cornerRadius, bool filled, ChartInk ink) override;

    static juce::Colour colour (ChartInk ink);

    // The app's face at `size` points: the chart sets text in points from
    // the top of the line to its baseline.
    static juce::Font font (double size, bool bold);

private:
    juce::Graphics& g;
    juce::Rectangle<float> page;
};
