#pragma once

#include "chart/ChordChart.h"
#include "document/BeatGrid.h"

#include <gtest/gtest.h>

#include <algorithm>

inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// A typesetter of known widths: every character is `size` points wide, so a
// line breaks after floor(width / size) characters, never fewer than one.
struct GridTypesetter final : ChartTypesetter
{
    juce::StringArray breakLine (const juce::String& line, double width, double size) const override
    {
        const int perPiece = juce::jmax (1, (int) (width / size));
        juce::StringArray pieces;
        for (int at = 0; at < line.length(); at += perPiece)
            pieces.add (line.substring (at, at + perPiece));
        return pieces;
    }
};

// Records what a page draws.
struct RecordingCanvas final : ChartCanvas
{
    struct Text
    {
        juce::String text;
        double x, y, size;
        bool bold;
        ChartInk ink;
    };
    struct Rule
    {
        double x1, y1, x2, y2, width;
        ChartInk ink;
    };

    struct Disc
    {
        double x, y, radius;
        bool filled;
        ChartInk ink;
    };
    struct Box
    {
        double x, y, width, height, cornerRadius;
        bool filled;
        ChartInk ink;
    };

    int fills = 0;
    std::vector<Text> texts;
    std::vector<Rule> rules;
    std::vector<Disc> discs;
    std::vector<Box> boxes;

    void fillPage() override { ++fills; }
    void rule (double x1, double y1, double x2, double y2, double width, ChartInk ink) override
    {
        rules.push_back ({ x1, y1, x2, y2, width, ink });
    }
    void text (const juce::String& t, double x, double y, double size, bool bold, ChartInk ink) override
    {
        texts.push_back ({ t, x, y, size, bold, ink });
    }
    void disc (double x, double y, double radius, bool filled, ChartInk ink) override
    {
        discs.push_back ({ x, y, radius, filled, ink });
    }
    void box (double x, double y, double width, double height, double cornerRadius, bool filled, ChartInk ink) override
    {
        boxes.push_back ({ x, y, width, height, cornerRadius, filled, ink });
    }

    const Text* find (const juce::String& t) const
    {
        for (const auto& entry : texts)
            if (entry.text == t)
                return &entry;
        return nullptr;
    }
};

inline ChordSpan span (double start, double end, const char* label)
{
    ChordSpan s;
    s.start = start;
    s.end = end;
    s.label = label;
    return s;
}

inline LyricLine lyric (double start, const juce::String& text)
{
    LyricLine line;
    line.start = start;
    line.text = text;
    return line;
}

// Spans of `seconds` each covering the song from 0.
inline ChordDocument songOf (const juce::StringArray& labels, double seconds)
{
    ChordDocument document;
    for (int i = 0; i < labels.size(); ++i)
        document.chords.add (span (i * seconds, (i + 1) * seconds, labels[i].toRawUTF8()));
    document.duration = labels.size() * seconds;
    return document;
}

// A diagram's fretboard read back from what was drawn: the upright rules are
// its strings, the level ones its frets. Only rules inside the box from
// (left, top) to (right, bottom) count, so one diagram of a page can be read.
struct Board
{
    std::vector<double> strings;   // x of each string, left to right
    std::vector<double> frets;     // y of the nut's line and each fret below it
    std::vector<double> fretWidths;
};

inline Board boardOf (const RecordingCanvas& canvas, double left = -1e9, double top = -1e9, double right = 1e9,
                      double bottom = 1e9)
{
    Board board;
    std::vector<std::pair<double, double>> levels;
    for (const auto& r : canvas.rules)
    {
        if (std::min (r.x1, r.x2) < left || std::max (r.x1, r.x2) > right || std::min (r.y1, r.y2) < top
            || std::max (r.y1, r.y2) > bottom)
            continue;
        if (r.x1 == r.x2)
            board.strings.push_back (r.x1);
        else if (r.y1 == r.y2)
            levels.emplace_back (r.y1, r.width);
    }
    std::sort (board.strings.begin(), board.strings.end());
    std::sort (levels.begin(), levels.end());
    for (const auto& level : levels)
    {
        board.frets.push_back (level.first);
        board.fretWidths.push_back (level.second);
    }
    return board;
}
