/*
 * Sets chart text with Pango, both for measuring and for drawing. line() builds the layouts for
 * both uses from one font map with the same font options; breakLine() gives such a layout a width
 * and copies out the pieces Pango wraps it into.
 */
#include "chart/ChartTextPango.h"

namespace
{
    // Unhinted outlines and metrics: the widths measured here are the
    // widths a PDF page gets, whatever the screen's settings.
    void setPrintOptions (PangoContext* context)
    {
        auto* options = cairo_font_options_create();
        cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias (options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options (context, options);
        cairo_font_options_destroy (options);
    }

    // The caller frees the result. An ordinary point size would be scaled by the context's
    // resolution: at 96 dots per inch, 12 points would come out as 16 units.
    PangoFontDescription* face (double size, bool bold)
    {
        auto* description = pango_font_description_new();
        pango_font_description_set_family (description, ChartTextPango::families);
        pango_font_description_set_weight (description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        // Absolute size: user units are points, whatever resolution the context assumes.
        pango_font_description_set_absolute_size (description, size * PANGO_SCALE);
        return description;
    }
}

ChartTextPango::ChartTextPango()
    : fontMap (pango_cairo_font_map_new()),
      measuring (pango_font_map_create_context (fontMap))
{
    setPrintOptions (measuring);
}

ChartTextPango::~ChartTextPango()
{
    g_object_unref (measuring);
    g_object_unref (fontMap);
}

PangoLayout* ChartTextPango::line (cairo_t* cairo, const juce::String& text, double size, bool bold) const
{
    PangoLayout* layout = nullptr;
    if (cairo != nullptr)
    {
        // A drawing context takes on the transformation and target of this cairo_t, so a new one
        // is made here and the measuring context stays untouched. The layout keeps its own
        // reference, which is why the context can be released at once.
        auto* context = pango_font_map_create_context (fontMap);
        setPrintOptions (context);
        pango_cairo_update_context (cairo, context);
        layout = pango_layout_new (context);
        g_object_unref (context);
    }
    else
    {
        layout = pango_layout_new (measuring);
    }

    auto* description = face (size, bold);
    pango_layout_set_font_description (layout, description);
    pango_font_description_free (description);

    // Paragraph separators inside the text stay on this one line.
    pango_layout_set_single_paragraph_mode (layout, TRUE);
    pango_layout_set_text (layout, text.toRawUTF8(), -1);
    return layout;
}

juce::StringArray ChartTextPango::breakLine (const juce::String& text, double width, double size) const
{
    auto* layout = line (nullptr, text, size, false);
    // Pango counts 1024 units to the point, so a width of 480 becomes 491520. The floor of 1
    // matters because a negative width would turn wrapping off.
    pango_layout_set_width (layout, juce::jmax (1, (int) (width * PANGO_SCALE)));
    // Breaks between words where it can, inside a word where it must.
    pango_layout_set_wrap (layout, PANGO_WRAP_WORD_CHAR);

    // Line positions are byte offsets into the layout's own UTF-8 text, not character counts, so
    // the pieces are cut from these bytes and copied before the layout is released. Empty text has
    // one line of length 0 and gives no pieces.
    const char* bytes = pango_layout_get_text (layout);
    juce::StringArray pieces;
    for (auto* lines = pango_layout_get_lines_readonly (layout); lines != nullptr; lines = lines->next)
    {
        const auto* piece = static_cast<PangoLayoutLine*> (lines->data);
        if (piece->length > 0)
            pieces.add (juce::String::fromUTF8 (bytes + piece->start_index, piece->length));
    }

    g_object_unref (layout);
    return pieces;
}
