#pragma once

#include "chart/ChartServices.h"
#include "document/ChordDocument.h"
#include "document/ChordShape.h"

#include <functional>
#include <vector>

// A song's chords and lyrics as an A4 chord chart: a header, one row per
// chord span (times, the chord shape to play with the capo on and, where the
// song's beat grid knows its bars, the bar it starts in; the lyrics sung over
// it), then the lyrics without time marks. On request the first page opens
// with the diagram of every chord the chart shows, as songbooks do.
namespace ChordChart
{
    constexpr double pageWidth = 595;
    constexpr double pageHeight = 842;

    // Whether the chart opens with chord diagrams, and for which instrument.
    struct Diagrams
    {
        bool on = false;
        Instrument instrument = Instrument::guitar;
    };

    // A diagram's width on the page, and the room between two in a row.
    double diagramWidth (Instrument instrument);
    constexpr double diagramGap = 14;

    struct Diagram
    {
        juce::String name;   // as the chart shows the chord
        ChordShape shape;
    };

    struct Row
    {
        juce::String time;        // start and end on two lines, "续" when continued, or empty
        juce::String chord;
        juce::String bar;         // where the chord starts in the song's bars ("第 5 小节"), or empty
        juce::StringArray lines;  // at most 28 wrapped lyric lines
        double height = 0;        // points
        bool lyricOnly = false;   // full-width text without time and chord columns
        std::vector<Diagram> diagrams;   // a row of chord diagrams in place of a chord span
    };

    struct Pages
    {
        juce::String title;
        juce::String subtitle;
        juce::String info;
        std::vector<std::vector<Row>> pages;
    };

    // The text split at its line breaks, each line broken to fit `width` at
    // `size` points; an empty line stays one empty line, empty text gives none.
    juce::StringArray wrap (const juce::String& text, double width, double size, const ChartTypesetter& typesetter);

    Pages layout (const ChordDocument& document, int transpose, const ChartTypesetter& typesetter, Diagrams diagrams = {});
    Pages layout (const ChordDocument& document, int transpose, Diagrams diagrams = {});   // with the platform typesetter

    // The chords the chart shows, each once in order of first appearance,
    // "N" left out, with their shapes: for the piano the sounding chord, for
    // a fretted instrument the shape played with the capo on.
    std::vector<Diagram> diagramsOf (const ChordDocument& document, int transpose, Instrument instrument);

    int pageCount (const ChordDocument& document, int transpose, Diagrams diagrams = {});

    // Draws page `index` (from 0) of the layout.
    void draw (const Pages& pages, int index, ChartCanvas& canvas, const ChartTypesetter& typesetter);

    // Writes the chart as a PDF, replacing `file` only once the PDF is
    // complete. On failure `error` says why and an existing file is untouched.
    bool writePdf (const ChordDocument& document, const juce::File& file, int transpose, juce::String& error,
                   Diagrams diagrams = {});

    // Opens the print dialog (printer, copies, pages) and returns whether it
    // was shown; false when one is already open (it is brought to the front
    // and `finished` is not called). Otherwise `finished` is called once, when
    // the dialog closes: true when the print server accepted the job, false
    // when the user cancelled. A refused job keeps the dialog open with the
    // server's reason. Call on the message thread; the callback runs there too.
    bool print (const ChordDocument& document, int transpose, std::function<void (bool accepted)> finished = {});
    bool print (const ChordDocument& document, int transpose, Diagrams diagrams, std::function<void (bool accepted)> finished);
}
