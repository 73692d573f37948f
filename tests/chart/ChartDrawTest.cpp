/*
 * Checks what a chart page draws by laying out small documents, drawing one page onto a
 * RecordingCanvas and reading back its texts and lines. Characters as wide as their point size
 * make line breaks predictable, so positions can be worked out by hand. Without diagrams, table
 * rows begin at 151, which is 23 below the column heads at 128; times and chords sit 4 below a
 * row's top and lyrics 5. A change to one of these measures therefore moves many of the expected
 * numbers together.
 */
#include "ChartFixtures.h"

namespace
{
    const GridTypesetter grid;

    // The lookup returns the first text that matches in full, so where a text is drawn twice only
    // the earlier one is compared. The ASSERT leaves this helper, not the calling test, which goes
    // on to its next check. Positions are compared without tolerance.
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
    // The hint stands where a first row's lyrics would: 151 + 5 = 156. That row is 38 points high,
    // so its rule lies at 189.
    expectText (canvas, utf8 ("尚无和弦。请先分析音频或添加歌词。"), 40, 156, 12, false);
    expectText (canvas, utf8 ("和声骨架 / 请试听校对；歌词由使用者添加。"), 40, 790, 9, false);
    expectText (canvas, "1 / 1", 510, 790, 9, false);

    // Stops before the indexing below if a rule is missing. The accent rule under the header is
    // recorded first, then one rule per table row.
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
    // The second row starts at this same time, so the text occurs twice; the one found is the
    // first row's end time, at 151 + 17 = 168.
    expectText (canvas, "00:02.00", 40, 168, 9, false);
    expectText (canvas, "C", 130, 155, 15, true, ChartInk::accent);
    expectText (canvas, utf8 ("第一句"), 210, 156, 12, false);
    expectText (canvas, utf8 ("第三句"), 210, 190, 12, false);
    // Second row starts at 151 + 69.
    expectText (canvas, "G", 130, 224, 15, true, ChartInk::accent);
    expectText (canvas, "00:04.00", 40, 237, 9, false);

    // The row without lyrics is 38 points high, so the last rule lies at 220 + 38 = 258.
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
    // The 49 characters make pieces of 23, 23 and 3. Without a third piece, the absence of CCC
    // below would prove nothing.
    ASSERT_EQ (ChordChart::wrap (pages.title, 515, 22, grid).size(), 3);

    RecordingCanvas canvas;
    ChordChart::draw (pages, 0, canvas, grid);
    expectText (canvas, juce::String::repeatedString ("A", 23), 40, 28, 22, true);
    // The second piece keeps the break worked out at 22 points although it is drawn at 15, where
    // 34 characters would fit.
    expectText (canvas, juce::String::repeatedString ("B", 23), 40, 55, 15, true);
    EXPECT_EQ (canvas.find ("CCC"), nullptr);
}

TEST (ChartDraw, ContinuationRowsAndPageNumbers)
{
    auto document = songOf ({ "Em" }, 10);
    // The 60 lines all start within the one chord, the last at 5.9 seconds, and are split into
    // groups of 28, 28 and 4. A full group is 17 × 28 + 18 = 494 points high, so a second one on
    // the first page would end at 151 + 494 + 494 = 1139, far past the footer at 790.
    for (int i = 0; i < 60; ++i)
        document.lyrics.add (lyric (i * 0.1, "l" + juce::String (i)));
    const auto pages = ChordChart::layout (document, 0, grid);
    ASSERT_EQ (pages.pages.size(), 2u);

    RecordingCanvas second;
    ChordChart::draw (pages, 1, second, grid);
    // A continuation row has this mark in place of its start time and repeats the chord's name.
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
    // The second list counts the beats within a bar, so the 1s at 0 and 2 seconds begin bars 1 and
    // 2, just where C and G start.
    document.tempo = BeatGrid::make ({ 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5 }, { 1, 2, 3, 4, 1, 2, 3, 4 });
    RecordingCanvas canvas;
    ChordChart::draw (ChordChart::layout (document, 0, grid), 0, canvas, grid);

    // The first row is 38 points high, from 151 to its rule at 189.
    expectText (canvas, utf8 ("第 1 小节"), 130, 174, 9, false);
    expectText (canvas, utf8 ("第 2 小节"), 130, 212, 9, false);
    EXPECT_EQ (canvas.rules[1].y1, 189);
}

// The diagrams stand in rows under the header, the column heads and the
// chord rows below the last of them; nothing of a diagram reaches a chord row.
TEST (ChartDraw, DiagramsComeBetweenTheHeaderAndTheChordRows)
{
    juce::StringArray labels;
    for (const auto* label : { "C", "D", "E", "F", "G", "A", "B", "Cm", "Dm" })
        labels.add (label);
    auto pages = ChordChart::layout (songOf (labels, 2), 0, grid, { true, Instrument::guitar });
    // One hand-written shape for all, so the drawing does not wait on the shape search.
    ChordShape shape;
    // -1 is a string that is not played and 0 an open one. In standard tuning the other five sound
    // 45 + 3 = 48, 50 + 2 = 52, 55, 59 + 1 = 60 and 64, which is why there are six frets but five
    // notes.
    shape.frets = { -1, 3, 2, 0, 1, 0 };
    shape.fingers = { 0, 3, 2, 0, 1, 0 };
    shape.notes = { 48, 52, 55, 60, 64 };
    for (auto& row : pages.pages[0])
        for (auto& diagram : row.diagrams)
            diagram.shape = shape;
    ASSERT_EQ (pages.pages[0][0].diagrams.size(), 7u);
    ASSERT_EQ (pages.pages[0][1].diagrams.size(), 2u);
    // Diagram rows come first in the page's list of rows, so the heights of these two together are
    // the distance the table moves down.
    const double block = pages.pages[0][0].height + pages.pages[0][1].height;

    RecordingCanvas canvas;
    ChordChart::draw (pages, 0, canvas, grid);
    const double heads = 128 + block;
    expectText (canvas, utf8 ("起止时间"), 40, heads, 10, true);
    expectText (canvas, utf8 ("和弦"), 130, heads, 10, true);
    expectText (canvas, "00:00.00", 40, heads + 23 + 4, 9, false);

    double lowest = 0;
    for (const auto& d : canvas.discs)
        lowest = std::max (lowest, d.y + d.radius);
    for (const auto& b : canvas.boxes)
        lowest = std::max (lowest, b.y + b.height);
    for (const auto& r : canvas.rules)
        if (r.x1 == r.x2)   // the strings; the table's rules are level
            lowest = std::max (lowest, std::max (r.y1, r.y2));
    // With two rows of equal height, 121 + block / 2 is where the first one ends, so only the
    // second can reach below it.
    EXPECT_GT (lowest, 121 + block / 2) << "the second row of diagrams is drawn";
    EXPECT_LT (lowest, heads);

    // The diagrams' names, in a row, left to right; the chord column's "Dm" lies lower.
    const auto* c = canvas.find ("C");
    const auto* d = canvas.find ("D");
    ASSERT_TRUE (c != nullptr && d != nullptr);
    EXPECT_EQ (c->y, d->y);
    EXPECT_LT (c->x, d->x);
    // The diagram's name is found because it is drawn before the table; the "C" of the chord
    // column lies below this bound.
    EXPECT_LT (c->y, 121 + pages.pages[0][0].height);
    EXPECT_TRUE (c->bold);
}
