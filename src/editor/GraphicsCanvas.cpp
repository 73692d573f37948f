/*
 * Turns chart drawing calls into JUCE ones, converting doubles to floats and inks to colours. Each
 * drawing method sets its own colour first, so none relies on the ink an earlier call left behind.
 */
#include "editor/GraphicsCanvas.h"

// Keeps only a reference to the graphics, so the canvas must not outlive the paint call that
// supplied it.
GraphicsCanvas::GraphicsCanvas (juce::Graphics& graphics, juce::Rectangle<float> pageArea)
    : g (graphics), page (pageArea)
{
}

juce::Colour GraphicsCanvas::colour (ChartInk ink)
{
    const auto rgb = chartRgb (ink);
    return juce::Colour::fromFloatRGBA ((float) rgb.red, (float) rgb.green, (float) rgb.blue, 1.0f);
}

juce::Font GraphicsCanvas::font (double size, bool bold)
{
    // The default face is the one the application set up to show Chinese.
    return juce::Font ((float) size, bold ? juce::Font::bold : juce::Font::plain).withPointHeight ((float) size);
}

void GraphicsCanvas::fillPage()
{
    g.setColour (juce::Colours::white);
    g.fillRect (page);
}

void GraphicsCanvas::rule (double x1, double y1, double x2, double y2, double width, ChartInk ink)
{
    g.setColour (colour (ink));
    g.drawLine ((float) x1, (float) y1, (float) x2, (float) y2, (float) width);
}

void GraphicsCanvas::text (const juce::String& text, double x, double y, double size, bool bold, ChartInk ink)
{
    g.setColour (colour (ink));
    juce::GlyphArrangement glyphs;
    // y is the top of the line, but glyphs are placed by their baseline: y 20 at size 12 puts it
    // at 32.
    glyphs.addLineOfText (font (size, bold), text, (float) x, (float) (y + size));
    glyphs.draw (g);
}

void GraphicsCanvas::disc (double centreX, double centreY, double radius, bool filled, ChartInk ink)
{
    g.setColour (colour (ink));
    const auto r = (float) radius;
    const juce::Rectangle<float> area ((float) centreX - r, (float) centreY - r, 2.0f * r, 2.0f * r);
    // The outline is moved inward by half its width of 1, so a disc of radius 5 still ends at 5
    // rather than 5.5. box() does the same.
    if (filled)
        g.fillEllipse (area);
    else
        g.drawEllipse (area.reduced (0.5f), 1.0f);
}

void GraphicsCanvas::box (double x, double y, double width, double height, double cornerRadius, bool filled, ChartInk ink)
{
    g.setColour (colour (ink));
    const juce::Rectangle<float> area ((float) x, (float) y, (float) width, (float) height);
    if (filled)
        g.fillRoundedRectangle (area, (float) cornerRadius);
    else
        g.drawRoundedRectangle (area.reduced (0.5f), (float) cornerRadius, 1.0f);
}
