/*
 * Draws laid-out chart pages onto a Cairo PDF surface and collects the finished file in memory.
 * pdf() opens a surface that streams into the caller's block, takes the requested page indices
 * through one canvas, then closes the surface and reports whether drawing and writing both
 * succeeded. The canvas turns drawing requests into Cairo paths or Pango layouts. typesetter()
 * hands out the same instance that draws, so text can be measured with the fonts it is drawn in.
 */
#include "chart/ChartBackEnd.h"
#include "chart/ChartTextPango.h"

#include <cairo-pdf.h>

#include <cmath>

namespace
{
    // A chart page on a Cairo PDF surface, whose user space already has its
    // origin at the top-left corner in points.
    class CairoCanvas final : public ChartCanvas
    {
    public:
        CairoCanvas (cairo_t* c, const ChartTextPango& t) : cairo (c), pango (t) {}

        void fillPage() override
        {
            cairo_set_source_rgb (cairo, 1, 1, 1);
            cairo_rectangle (cairo, 0, 0, ChordChart::pageWidth, ChordChart::pageHeight);
            cairo_fill (cairo);
        }

        void rule (double x1, double y1, double x2, double y2, double width, ChartInk ink) override
        {
            setInk (ink);
            cairo_set_line_width (cairo, width);
            cairo_move_to (cairo, x1, y1);
            cairo_line_to (cairo, x2, y2);
            cairo_stroke (cairo);
        }

        void text (const juce::String& words, double x, double y, double size, bool bold, ChartInk ink) override
        {
            if (words.isEmpty())
                return;

            // Pango places a layout by its top edge, while the canvas fixes the baseline at y +
            // size, so the layout is shifted by its own baseline. With y = 100, size 12 and a
            // baseline 14 below the layout's top, drawing starts at 98 and the baseline lands on
            // 112.
            auto* layout = pango.line (cairo, words, size, bold);
            const double baseline = pango_layout_get_baseline (layout) / (double) PANGO_SCALE;
            setInk (ink);
            cairo_move_to (cairo, x, y + size - baseline);
            pango_cairo_show_layout (cairo, layout);
            g_object_unref (layout);
        }

        void disc (double centreX, double centreY, double radius, bool filled, ChartInk ink) override
        {
            setInk (ink);
            // cairo_arc draws a line from an existing current point to its own start, so a
            // leftover point has to be cleared first.
            cairo_new_path (cairo);
            cairo_arc (cairo, centreX, centreY, radius, 0, 2 * M_PI);
            paint (filled);
        }

        void box (double x, double y, double width, double height, double cornerRadius, bool filled, ChartInk ink) override
        {
            setInk (ink);
            cairo_new_path (cairo);
            // Half the shorter side is the limit, or the corners would overlap: a 30 by 8 box
            // asked for radius 10 gets 4, which makes its short ends semicircles.
            const double r = juce::jlimit (0.0, juce::jmin (width, height) / 2, cornerRadius);
            if (r <= 0)
            {
                cairo_rectangle (cairo, x, y, width, height);
            }
            else
            {
                // The arcs run clockwise from the top right. Cairo joins each to the one before
                // with a straight side, and closing the path adds the top edge.
                cairo_arc (cairo, x + width - r, y + r, r, -M_PI / 2, 0);
                cairo_arc (cairo, x + width - r, y + height - r, r, 0, M_PI / 2);
                cairo_arc (cairo, x + r, y + height - r, r, M_PI / 2, M_PI);
                cairo_arc (cairo, x + r, y + r, r, M_PI, 3 * M_PI / 2);
                cairo_close_path (cairo);
            }
            paint (filled);
        }

    private:
        void paint (bool filled)
        {
            if (filled)
            {
                cairo_fill (cairo);
                return;
            }
            cairo_set_line_width (cairo, 1);
            cairo_stroke (cairo);
        }

        void setInk (ChartInk ink)
        {
            const auto rgb = chartRgb (ink);
            cairo_set_source_rgb (cairo, rgb.red, rgb.green, rgb.blue);
        }

        cairo_t* cairo;
        const ChartTextPango& pango;
    };

    cairo_status_t appendTo (void* closure, const unsigned char* data, unsigned int length)
    {
        static_cast<juce::MemoryBlock*> (closure)->append (data, length);
        return CAIRO_STATUS_SUCCESS;
    }

    const ChartTextPango& sharedText()
    {
        static ChartTextPango instance;
        return instance;
    }
}

namespace ChartBackEnd
{
const ChartTypesetter& typesetter()
{
    return sharedText();
}

bool pdf (const ChordChart::Pages& pages, const juce::Array<int>& pageIndices, juce::MemoryBlock& pdf)
{
    pdf.reset();
    auto* surface = cairo_pdf_surface_create_for_stream (appendTo, &pdf, ChordChart::pageWidth, ChordChart::pageHeight);
    cairo_pdf_surface_set_metadata (surface, CAIRO_PDF_METADATA_TITLE, pages.title.toRawUTF8());
    cairo_pdf_surface_set_metadata (surface, CAIRO_PDF_METADATA_CREATOR, "VORLA Chord");

    auto* cairo = cairo_create (surface);
    CairoCanvas canvas (cairo, sharedText());
    for (const auto index : pageIndices)
    {
        ChordChart::draw (pages, index, canvas, sharedText());
        cairo_show_page (cairo);
    }

    // A Cairo error sticks to its context, so one check after the last page covers all the
    // drawing, but it must be read before the context is destroyed. The surface is checked only
    // after finishing, because that step still writes the end of the file through appendTo.
    const auto drawn = cairo_status (cairo);
    cairo_destroy (cairo);
    cairo_surface_finish (surface);
    const auto written = cairo_surface_status (surface);
    cairo_surface_destroy (surface);

    return drawn == CAIRO_STATUS_SUCCESS && written == CAIRO_STATUS_SUCCESS && pdf.getSize() > 0;
}
}
