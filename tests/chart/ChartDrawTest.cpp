#include "ChartFixtures.h"

namespace
{
    const GridTypesetter grid;

    void expectText (const RecordingCanvas& canvas, const juce::String& text, double x, double y, double size, bool bold,
                     ChartInk ink = ChartInk::text)
    {
        const auto* found = canvas.find (text);
        ASSERT_NE (found, nullptr) << text;
        EXPECT_EQ (found->x, x) << text;
        EXPECT_EQ (found->y, y) << text;
        EXPECT_EQ (found->size, size) << text;
        EXPECT_EQ (found->bold, bold) << text;
        EXPECT_EQ (found->ink, ink) << text;
    }
}

TEST (ChartDraw, HeaderFooterAndTheHintRowOfAnEmptyDocument)
{
    const auto pages = ChordChart::layout (ChordDocument(), 0, grid);
    RecordingCanvas canvas;
    ChordChart::draw (pages, 0, canvas, grid);

    EXPECT_EQ (canvas.fills, 1);
    expectText (canvas, utf8 ("和弦时间谱"), 40, 28, 22, true);
    expectText (canvas, pages.info, 40, 99, 10, false);
    expectText (canvas, "VORLA / CHORD CHART", 365, 80, 10, true, ChartInk::accent);
    expectText (canvas, utf8 ("起止时间"), 40, 128, 10, true);
    expectText (canvas, utf8 ("和弦"), 130, 128, 10, true);
    expectText (canvas, utf8 ("歌词 / 备注"), 210, 128, 10, true);
    expectText (canvas, utf8 ("尚无和弦。请先分析音频或添加歌词。"), 40, 156, 12, false);
    expectText (canvas, utf8 ("和声骨架 / 请试听校对；歌词由使用者添加。"), 40, 790, 9, false);
    expectText (canvas, "1 / 1", 510, 790, 9, false);

    ASSERT_EQ (canvas.rules.size(), 2u);
    const auto& accent = canvas.rules[0];
    EXPECT_EQ (std::make_tuple (accent.x1, accent.y1, accent.x2, accent.y2, accent.width), std::make_tuple (40.0, 121.0, 555.0, 121.0, 1.5));
    EXPECT_EQ (accent.ink, ChartInk::accent);
    const auto& below = canvas.rules[1];
    EXPECT_EQ (std::make_tuple (below.x1, below.y1, below.x2, below.y2, below.width), std::make_tuple (40.0, 189.0, 555.0, 189.0, 0.4));
    EXPECT_EQ (below.ink, ChartInk::rule);
}

TEST (ChartDraw, TableRowsStackByTheirHeights)
{
    auto document = songOf ({ "C", "G" }, 2);
    document.lyrics = { lyric (0, utf8 ("第一句")), lyric (0.5, utf8 ("第二句")), lyric (1, utf8 ("第三句")) };
    const auto pages = ChordChart::layout (document, 0, grid);

    RecordingCanvas canvas;
    ChordChart::draw (pages, 0, canvas, grid);

    // First row: three lyric lines, 17 × 3 + 18 = 69 points high.
    expectText (canvas, "00:00.00", 40, 155, 9, false);
    expectText (canvas, "00:02.00", 40, 168, 9, false);
    expectText (canvas, "C", 130, 155, 15, true, ChartInk::accent);
    expectText (canvas, utf8 ("第一句"), 210, 156, 12, false);
    expectText (canvas, utf8 ("第三句"), 210, 190, 12, false);
    // Second row starts at 151 + 69.
    expectText (canvas, "G", 130, 224, 15, true, ChartInk::accent);
    expectText (canvas, "00:04.00", 40, 237, 9, false);

    ASSERT_EQ (canvas.rules.size(), 3u);
    EXPECT_EQ (canvas.rules[1].y1, 220);
    EXPECT_EQ (canvas.rules[2].y1, 258);
}

TEST (ChartDraw, ATitleOfThreePiecesShowsTwo)
{
    ChordDocument document;
    // 515 points at 22 points: 23 characters a piece.
    document.title = juce::String::repeatedString ("A", 23) + juce::String::repeatedString ("B", 23) + "CCC";
    const auto pages = ChordChart::layout (document, 0, grid);
    ASSERT_EQ (ChordChart::wrap (pages.title, 515, 22, grid).size(), 3);

    RecordingCanvas canvas;
    ChordChart::draw (pages, 0, canvas, grid);
    expectText (canvas, juce::String::repeatedString ("A", 23), 40, 28, 22, true);
    expectText (canvas, juce::String::repeatedString ("B", 23), 40, 55, 15, true);
    EXPECT_EQ (canvas.find ("CCC"), nullptr);
}

TEST (ChartDraw, ContinuationRowsAndPageNumbers)
{
    auto document = songOf ({ "Em" }, 10);
    for (int i = 0; i < 60; ++i)
        document.lyrics.add (lyric (i * 0.1, "l" + juce::String (i)));
    const auto pages = ChordChart::layout (document, 0, grid);
    ASSERT_EQ (pages.pages.size(), 2u);

    RecordingCanvas second;
    ChordChart::draw (pages, 1, second, grid);
    expectText (second, utf8 ("续"), 40, 155, 9, false);
    expectText (second, "Em", 130, 155, 15, true, ChartInk::accent);
    expectText (second, "l28", 210, 156, 12, false);
    expectText (second, "2 / 2", 510, 790, 9, false);
    // The third group follows the second's 494 points on the same page.
    expectText (second, "l56", 210, 151 + 494 + 5, 12, false);
}

TEST (ChartDraw, TheBarStandsSmallUnderTheChordInsideItsRow)
{
    auto document = songOf ({ "C", "G" }, 2);
    document.tempo = BeatGrid::make ({ 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5 }, { 1, 2, 3, 4, 1, 2, 3, 4 });
    RecordingCanvas canvas;
    ChordChart::draw (ChordChart::layout (document, 0, grid), 0, canvas, grid);

    // The first row is 38 points high, from 151 to its rule at 189.
    expectText (canvas, utf8 ("第 1 小节"), 130, 174, 9, false);
    expectText (canvas, utf8 ("第 2 小节"), 130, 212, 9, false);
    EXPECT_EQ (canvas.rules[1].y1, 189);
}
