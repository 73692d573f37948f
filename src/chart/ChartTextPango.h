#pragma once

#include "chart/ChartServices.h"

#include <pango/pangocairo.h>

// Chart text through Pango on Cairo. One font map serves measuring and
// drawing, so the breaks found while laying out are the breaks drawn.
// Noto Sans CJK SC (bold and regular) stands in for the chart's two faces;
// fontconfig's sans-serif takes over where it is missing.
class ChartTextPango final : public ChartTypesetter
{
public:
    ChartTextPango();
    ~ChartTextPango() override;

    juce::StringArray breakLine (const juce::String& line, double width, double size) const override;

    // A one-line layout of `text` for drawing on `cairo` (or, when null, for
    // measuring), in the chart face at `size` points. The caller unrefs it.
    PangoLayout* line (cairo_t* cairo, const juce::String& text, double size, bool bold) const;

    static constexpr const char* families = "Noto Sans CJK SC,Noto Sans CJK,sans-serif";

private:
    PangoFontMap* fontMap = nullptr;
    PangoContext* measuring = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ChartTextPango)
};
