/*
 * Paints one page of a finished layout onto a canvas, using fixed coordinates with the origin at
 * the top left. The header and footer appear on every page, while a running y walks down the rows
 * between them. Row heights come from the layout, which has already decided the page breaks, so
 * the text sizes, widths and line spacing here must agree with the ones it measured with.
 */
#include "chart/ChordChart.h"
#include "chart/ChordDiagram.h"

ChartRgb chartRgb (ChartInk ink)
{
    switch (ink)
    {
        case ChartInk::accent: return { 0.84, 0.26, 0.16 };
        case ChartInk::rule:   return { 0.83, 0.83, 0.80 };
        case ChartInk::paper:  return { 1.0, 1.0, 1.0 };
        case ChartInk::text:   break;
    }
    // Reached by the text ink, and by a value outside the enum.
    return { 0.09, 0.09, 0.08 };
}

namespace ChordChart
{
void draw (const Pages& pages, int index, ChartCanvas& canvas, const ChartTypesetter& typesetter)
{
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    constexpr bool bold = true, regular = false;

    canvas.fillPage();

    // A long title takes a second, smaller line; anything beyond is cut.
    const auto title = wrap (pages.title, 515, 22, typesetter);
    // Wrapping an empty title gives no pieces, hence the fallback before indexing. The break is
    // measured at size 22, so the second piece, drawn at 15, has room to spare.
    canvas.text (title.isEmpty() ? pages.title : title[0], 40, 28, 22, bold, ChartInk::text);
    if (title.size() > 1)
        canvas.text (title[1], 40, 55, 15, bold, ChartInk::text);

    canvas.text (pages.subtitle, 40, 80, 11, regular, ChartInk::text);
    canvas.text (pages.info, 40, 99, 10, regular, ChartInk::text);
    canvas.text ("VORLA / CHORD CHART", 365, 80, 10, bold, ChartInk::accent);
    canvas.rule (40, 121, 555, 121, 1.5, ChartInk::accent);

    // The table's column heads stand over the chord rows, so below the
    // diagrams when a page opens with them.
    double y = 128;
    bool headed = false;
    const auto head = [&]
    {
        canvas.text (utf8 ("起止时间"), 40, y, 10, bold, ChartInk::text);
        canvas.text (utf8 ("和弦"), 130, y, 10, bold, ChartInk::text);
        canvas.text (utf8 ("歌词 / 备注"), 210, y, 10, bold, ChartInk::text);
        y += 23;
        headed = true;
    };

    // An index outside the pages still gets the header, column heads and footer, but no rows.
    if (juce::isPositiveAndBelow (index, (int) pages.pages.size()))
    {
        for (const auto& row : pages.pages[(size_t) index])
        {
            if (! row.diagrams.empty())
            {
                // A row holds diagrams of one instrument, so the first one sets the width for all.
                const auto instrument = row.diagrams.front().shape.instrument;
                const double width = diagramWidth (instrument);
                for (size_t k = 0; k < row.diagrams.size(); ++k)
                    ChordDiagram::draw (row.diagrams[k].shape, row.diagrams[k].name, canvas, 40 + k * (width + diagramGap),
                                        y + 6, width);
                // The row's height includes 12 beyond the diagram itself; 6 of it is the gap
                // above.
                y += row.height;
                continue;
            }
            if (! headed)
                head();

            if (row.lyricOnly)
            {
                for (int j = 0; j < row.lines.size(); ++j)
                    canvas.text (row.lines[j], 40, y + 5 + 17 * j, 12, regular, ChartInk::text);
            }
            else
            {
                // A first row holds start and end on two lines; a continuation row holds a single
                // marker.
                const auto times = juce::StringArray::fromLines (row.time);
                for (int j = 0; j < times.size(); ++j)
                    canvas.text (times[j], 40, y + 4 + 13 * j, 9, regular, ChartInk::text);

                // Same width and size as in the layout, whose row height counts these lines. Two
                // chord lines need 17 * 2 + 18 = 52.
                const auto chord = wrap (row.chord, 75, 15, typesetter);
                for (int j = 0; j < chord.size(); ++j)
                    canvas.text (chord[j], 130, y + 4 + 17 * j, 15, bold, ChartInk::accent);
                // Small under the chord: it fits the row whatever its height.
                if (row.bar.isNotEmpty())
                    canvas.text (row.bar, 130, y + 6 + 17 * chord.size(), 9, regular, ChartInk::text);

                for (int j = 0; j < row.lines.size(); ++j)
                    canvas.text (row.lines[j], 210, y + 5 + 17 * j, 12, regular, ChartInk::text);
            }

            y += row.height;
            canvas.rule (40, y, 555, y, 0.4, ChartInk::rule);
        }
    }
    // An untouched y means no row was drawn. A page of diagrams alone has moved y and so gets no
    // heads.
    if (! headed && y == 128)
        head();

    canvas.text (utf8 ("和声骨架 / 请试听校对；歌词由使用者添加。"), 40, 790, 9, regular, ChartInk::text);
    canvas.text (juce::String (index + 1) + " / " + juce::String ((int) pages.pages.size()), 510, 790, 9, regular,
                 ChartInk::text);
}
}
