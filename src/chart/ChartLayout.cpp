#include "chart/ChartBackEnd.h"
#include "chart/ChordChart.h"
#include "chart/ChordDiagram.h"
#include "document/BeatGrid.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"

#include <cmath>

namespace ChordChart
{
namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    constexpr int linesPerRow = 28;
    constexpr double pageBody = 610;


    // The shape to play: up by the transposition, down by the capo, spelled
    // for the song's key moved the same way. Unlike Harmony::shifted a label
    // with a root but an unknown quality moves too, keeping its quality text.
    juce::String chordShape (const juce::String& label, int transpose, int capo, const juce::String& songKey)
    {
        auto symbol = ChordSymbol::parse (label);
        if (symbol.root >= 0)
        {
            const int k = (transpose - capo) % 12 + 12;
            symbol.root = (symbol.root + k) % 12;
            if (symbol.bass >= 0)
                symbol.bass = (symbol.bass + k) % 12;
        }
        return Harmony::nameIn (symbol, Harmony::keyShifted (songKey, transpose - capo));
    }

    juce::String lyricsOf (const ChordDocument& document, const ChordSpan& span)
    {
        const bool last = span.end >= document.duration;
        juce::StringArray lines;
        for (const auto& lyric : document.lyrics)
        {
            const auto t = lyric.start;
            if (span.start <= t && (t < span.end || (last && t <= document.duration)))
                lines.add (lyric.text);
        }
        return lines.joinIntoString ("\n");
    }

    // Where a chord starting at `time` sits in the song's bars: "第 5 小节"
    // on a bar's first beat, "第 5 小节第 3 拍" on another, "弱起" before the
    // first bar; empty off the grid (more than half a beat beyond its ends)
    // or without a grid that knows its downbeats.
    juce::String barOf (const ChordDocument& document, double time)
    {
        if (! BeatGrid::present (document) || BeatGrid::beatsPerBar (document.tempo) == 0)
            return {};
        const auto& grid = document.tempo;
        const int k = BeatGrid::nearest (grid, time);
        const auto& beat = grid.getReference (k);
        if (std::abs (time - beat.time) > 30.0 / beat.bpm)
            return {};

        int bar = 0, first = 0;
        for (int i = 0; i <= k; ++i)
            if (grid.getReference (i).barBeat == 1)
            {
                ++bar;
                first = i;
            }
        if (bar == 0)
            return utf8 ("弱起");
        auto text = utf8 ("第 ") + juce::String (bar) + utf8 (" 小节");
        if (k > first)
            text << utf8 ("第 ") << juce::String (k - first + 1) << utf8 (" 拍");
        return text;
    }

    struct Builder
    {
        const ChartTypesetter& typesetter;
        Pages& result;
        double running = 0;

        void add (const juce::String& time, const juce::String& chord, const juce::String& bar, const juce::String& lyrics,
                  bool lyricOnly)
        {
            auto lines = wrap (lyrics, lyricOnly ? 515 : 345, 12, typesetter);
            if (lines.isEmpty())
                lines.add ({});

            const int chordLines = wrap (chord, 75, 15, typesetter).size();

            for (int first = 0; first < lines.size(); first += linesPerRow)
            {
                Row row;
                row.time = first == 0 ? time : utf8 ("续");
                row.chord = chord;
                row.bar = first == 0 ? bar : juce::String();
                row.lyricOnly = lyricOnly;
                for (int i = first; i < juce::jmin (first + linesPerRow, lines.size()); ++i)
                    row.lines.add (lines[i]);

                const int n = juce::jmax (row.lines.size(), chordLines);
                row.height = juce::jmax (38.0, 17.0 * n + 18.0);
                place (std::move (row));
            }
        }

        // The diagrams in rows as many as fit across the page, each row
        // paginated like a chord row.
        void addDiagrams (const std::vector<Diagram>& diagrams, Instrument instrument)
        {
            const double width = diagramWidth (instrument);
            const auto perRow = (size_t) juce::jmax (1, (int) ((515 + diagramGap) / (width + diagramGap)));
            for (size_t first = 0; first < diagrams.size(); first += perRow)
            {
                Row row;
                row.diagrams.assign (diagrams.begin() + (std::ptrdiff_t) first,
                                     diagrams.begin() + (std::ptrdiff_t) juce::jmin (diagrams.size(), first + perRow));
                row.height = ChordDiagram::height (instrument, width) + 12;
                place (std::move (row));
            }
        }

        void place (Row row)
        {
            // A row taller than the page body stays where it is rather
            // than leaving an empty page behind.
            if (running + row.height > pageBody && ! result.pages.back().empty())
            {
                result.pages.emplace_back();
                running = 0;
            }
            result.pages.back().push_back (std::move (row));
            running += result.pages.back().back().height;
        }
    };
}

juce::StringArray wrap (const juce::String& text, double width, double size, const ChartTypesetter& typesetter)
{
    juce::StringArray pieces;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.isEmpty())
        {
            pieces.add ({});
            continue;
        }

        // The typesetter's pieces, with a guard against one that would not
        // make progress: every piece holds at least one character.
        auto rest = line;
        for (const auto& piece : typesetter.breakLine (line, width, size))
        {
            if (piece.isEmpty() || rest.isEmpty())
                continue;
            const auto length = juce::jmin (piece.length(), rest.length());
            pieces.add (rest.substring (0, length));
            rest = rest.substring (length);
        }
        if (rest.isNotEmpty())
            pieces.add (rest);
    }
    return pieces;
}

double diagramWidth (Instrument instrument)
{
    // Seven fretboards or five keyboards across the page, each legible.
    return instrument == Instrument::piano ? 90 : 58;
}

std::vector<Diagram> diagramsOf (const ChordDocument& document, int transpose, Instrument instrument)
{
    // A capo moves the hand on a fretted neck; the piano plays what sounds.
    const int capo = instrument == Instrument::piano ? 0 : document.capoFret;
    const auto songKey = Harmony::songKey (document);
    std::vector<Diagram> diagrams;
    juce::StringArray seen;
    for (const auto& span : document.chords)
    {
        const auto name = chordShape (span.label, transpose, capo, songKey);
        if (name.isEmpty() || name == "N" || seen.contains (name))
            continue;
        seen.add (name);
        diagrams.push_back ({ name, ChordShapes::shape (name, instrument) });
    }
    return diagrams;
}

Pages layout (const ChordDocument& document, int transpose, const ChartTypesetter& typesetter, Diagrams diagrams)
{
    Pages result;

    result.title = document.title;
    if (result.title.isEmpty() && document.source.isNotEmpty())
        result.title = juce::File::createFileWithoutCheckingPath (document.source).getFileNameWithoutExtension();
    if (result.title.isEmpty())
        result.title = utf8 ("和弦时间谱");

    result.subtitle = document.artist;
    const int perBar = BeatGrid::present (document) ? BeatGrid::beatsPerBar (document.tempo) : 0;
    result.info = "BPM " + juce::String (document.bpm, 1)
                + (perBar > 0 ? "  /  " + juce::String (perBar) + utf8 ("/4 拍") : juce::String())
                + "  /  " + ChordDocument::timeText (document.duration)
                + "  /  MIDI " + (transpose < 0 ? "" : "+") + juce::String (transpose) + utf8 (" 半音")
                + " / " + Harmony::summary (document, transpose);

    result.pages.emplace_back();
    Builder builder { typesetter, result };
    if (diagrams.on)
        builder.addDiagrams (diagramsOf (document, transpose, diagrams.instrument), diagrams.instrument);

    const auto songKey = Harmony::songKey (document);
    for (const auto& span : document.chords)
        builder.add (ChordDocument::timeText (span.start) + "\n" + ChordDocument::timeText (span.end),
                     chordShape (span.label, transpose, document.capoFret, songKey),
                     barOf (document, span.start), lyricsOf (document, span), false);

    bool untimed = false;
    for (const auto& lyric : document.lyrics)
    {
        if (lyric.start >= 0)
            continue;
        if (! untimed)
            builder.add ({}, {}, {}, utf8 ("歌词（未标记时间，不自动对齐和弦）"), true);
        untimed = true;
        builder.add ({}, {}, {}, lyric.text, true);
    }

    if (document.chords.isEmpty() && ! untimed)
        builder.add ({}, {}, {}, utf8 ("尚无和弦。请先分析音频或添加歌词。"), true);

    return result;
}

Pages layout (const ChordDocument& document, int transpose, Diagrams diagrams)
{
    return layout (document, transpose, ChartBackEnd::typesetter(), diagrams);
}

int pageCount (const ChordDocument& document, int transpose, Diagrams diagrams)
{
    return (int) layout (document, transpose, diagrams).pages.size();
}
}
