#include "ChartFixtures.h"

namespace
{
    const GridTypesetter grid;

    std::vector<ChordChart::Row> allRows (const ChordChart::Pages& pages)
    {
        std::vector<ChordChart::Row> rows;
        for (const auto& page : pages.pages)
            rows.insert (rows.end(), page.begin(), page.end());
        return rows;
    }
}

TEST (ChartLayout, EmptyDocumentIsOnePageWithTheHintRow)
{
    const auto pages = ChordChart::layout (ChordDocument(), 0, grid);

    EXPECT_EQ (pages.title, utf8 ("和弦时间谱"));
    EXPECT_EQ (pages.subtitle, "");
    EXPECT_EQ (pages.info, utf8 ("BPM 120.0  /  00:00.00  /  MIDI +0 半音 / 发声 待确认 / Capo 0 品 / 指型 待确认"));
    ASSERT_EQ (pages.pages.size(), 1u);
    ASSERT_EQ (pages.pages[0].size(), 1u);

    const auto& row = pages.pages[0][0];
    EXPECT_TRUE (row.lyricOnly);
    EXPECT_EQ (row.time, "");
    EXPECT_EQ (row.chord, "");
    EXPECT_EQ (row.lines, juce::StringArray (utf8 ("尚无和弦。请先分析音频或添加歌词。")));
    EXPECT_EQ (row.height, 38);
}

TEST (ChartLayout, HeaderTakesTitleFromTheSourceWhenUntitled)
{
    ChordDocument document;
    document.source = "/music/Night Train.flac";
    document.artist = utf8 ("乐队");
    document.bpm = 96.34;
    document.duration = 125.5;
    document.keyOverride = "C";
    document.capoFret = 2;

    const auto pages = ChordChart::layout (document, -3, grid);
    EXPECT_EQ (pages.title, "Night Train");
    EXPECT_EQ (pages.subtitle, utf8 ("乐队"));
    EXPECT_EQ (pages.info, utf8 ("BPM 96.3  /  02:05.50  /  MIDI -3 半音 / 发声 A / Capo 2 品 / 指型 G"));

    document.title = utf8 ("夜车");
    EXPECT_EQ (ChordChart::layout (document, 0, grid).title, utf8 ("夜车"));
}

// The chart shows the shape to play with the capo on.
TEST (ChartLayout, ChordsAreShownAsShapesUnderTheCapo)
{
    struct Case { int transpose, capo; const char* label; const char* shown; };
    const Case cases[] = {
        { 2, 2, "G", "G" },
        { 0, 3, "C", "A" },
        { 0, 3, "C/E", "A/C#" },
        { 0, 12, "Am", "Am" },
        { -1, 0, "C", "B" },
        { -13, 0, "C", "B" },
        { 14, 0, "Bb/D", "C/E" },
        { 5, 0, "Cmaj9", "Fmaj9" },   // a root with an unknown quality still moves
        { 3, 1, "N", "N" },
        { 3, 1, "Xyz", "N" },
    };

    for (const auto& c : cases)
    {
        auto document = songOf ({ c.label }, 4);
        document.capoFret = c.capo;
        const auto pages = ChordChart::layout (document, c.transpose, grid);
        ASSERT_EQ (pages.pages[0].size(), 1u);
        EXPECT_EQ (pages.pages[0][0].chord, c.shown) << c.label << " transpose " << c.transpose << " capo " << c.capo;
    }

    auto document = songOf ({ "C" }, 4);
    document.capoFret = 3;
    EXPECT_TRUE (ChordChart::layout (document, 0, grid).info.contains (utf8 ("MIDI +0 半音")));
}

// The chart names chords with the sharps or flats of the key it shows them
// in: the song's key, moved by the transposition and the capo.
TEST (ChartLayout, ChordsAreSpelledForTheKeyTheyAreShownIn)
{
    struct Case { int transpose, capo; const char* key; const char* shown; };
    const Case cases[] = {
        { 0, 0, "", "Ab Db Eb7 Ab" },      // the estimate: Ab major
        { 0, 0, "C#", "G# C# D#7 G#" },    // a chosen key wins
        { 3, 0, "", "B E F#7 B" },
        { 0, 1, "", "G C D7 G" },
        { -2, 0, "", "F# B C#7 F#" },
    };

    for (const auto& c : cases)
    {
        auto document = songOf ({ "Ab", "C#", "Eb7", "Ab" }, 4);
        document.keyOverride = c.key;
        document.capoFret = c.capo;
        juce::StringArray shown;
        for (const auto& row : allRows (ChordChart::layout (document, c.transpose, grid)))
            shown.add (row.chord);
        EXPECT_EQ (shown.joinIntoString (" "), juce::String (c.shown))
            << "transpose " << c.transpose << " capo " << c.capo << " key '" << c.key << "'";
    }
}

TEST (ChartLayout, LyricsBelongToTheSpanTheyStartIn)
{
    auto document = songOf ({ "C", "G", "Am" }, 2);   // 0-2, 2-4, 4-6; the song ends at 6
    document.chords.set (0, span (0.5, 2, "C"));      // nothing before 0.5
    document.lyrics = { lyric (0.2, "before"),        // in no span: appears nowhere
                        lyric (0.5, "a"),
                        lyric (2.0, "b"),             // the first span's end: the second span
                        lyric (-1, utf8 ("无时间")),
                        lyric (3.99, "c"),
                        lyric (6.0, "d"),             // the song's end: the last span
                        lyric (4.0, "e") };

    const auto rows = allRows (ChordChart::layout (document, 0, grid));
    ASSERT_EQ (rows.size(), 5u);

    EXPECT_EQ (rows[0].time, "00:00.50\n00:02.00");
    EXPECT_EQ (rows[0].lines, juce::StringArray ("a"));
    EXPECT_EQ (rows[1].lines, juce::StringArray ("b", "c"));
    EXPECT_EQ (rows[2].lines, juce::StringArray ("d", "e"));   // list order, not time order
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (rows[(size_t) i].lyricOnly);

    EXPECT_TRUE (rows[3].lyricOnly);
    EXPECT_EQ (rows[3].lines, juce::StringArray (utf8 ("歌词（未标记时间，不自动对齐和弦）")));
    EXPECT_TRUE (rows[4].lyricOnly);
    EXPECT_EQ (rows[4].lines, juce::StringArray (utf8 ("无时间")));
}

TEST (ChartLayout, SpanWithoutLyricsHasOneEmptyLine)
{
    const auto rows = allRows (ChordChart::layout (songOf ({ "F" }, 65.25), 0, grid));
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].time, "00:00.00\n01:05.25");
    EXPECT_EQ (rows[0].lines, juce::StringArray (juce::String()));
    EXPECT_EQ (rows[0].height, 38);
}

// A time a hair under a whole minute is shown as that minute, in the header and in the spans.
TEST (ChartLayout, TimesJustUnderAMinuteRoundUpToIt)
{
    ChordDocument document;
    document.duration = 119.997;
    document.chords = { span (0, 59.996, "C"), span (59.996, 119.997, "G") };

    const auto pages = ChordChart::layout (document, 0, grid);
    EXPECT_TRUE (pages.info.contains ("  /  02:00.00  /  ")) << pages.info;

    const auto rows = allRows (pages);
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].time, "00:00.00\n01:00.00");
    EXPECT_EQ (rows[1].time, "01:00.00\n02:00.00");
}

TEST (ChartLayout, OnlyUntimedLyricsGiveNoHintRow)
{
    ChordDocument document;
    document.lyrics = { lyric (-1, "la"), lyric (-1, "") };
    const auto rows = allRows (ChordChart::layout (document, 0, grid));
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].lines[0], utf8 ("歌词（未标记时间，不自动对齐和弦）"));
    EXPECT_EQ (rows[1].lines, juce::StringArray ("la"));
    EXPECT_EQ (rows[2].lines, juce::StringArray (juce::String()));
}

TEST (ChartLayout, LongLyricsContinueInRowsOf28Lines)
{
    auto document = songOf ({ "Am", "E" }, 10);
    for (int i = 0; i < 60; ++i)
        document.lyrics.add (lyric (1 + i * 0.1, "line " + juce::String (i)));

    const auto pages = ChordChart::layout (document, 0, grid);
    const auto rows = allRows (pages);
    ASSERT_EQ (rows.size(), 4u);

    const int expectedLines[] = { 28, 28, 4 };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rows[i].lines.size(), expectedLines[i]);
        EXPECT_EQ (rows[i].chord, "Am");
        EXPECT_EQ (rows[i].height, juce::jmax (38, 17 * expectedLines[i] + 18));
    }
    EXPECT_EQ (rows[0].time, "00:00.00\n00:10.00");
    EXPECT_EQ (rows[1].time, utf8 ("续"));
    EXPECT_EQ (rows[2].time, utf8 ("续"));
    EXPECT_EQ (rows[0].lines[0], "line 0");
    EXPECT_EQ (rows[1].lines[0], "line 28");
    EXPECT_EQ (rows[2].lines[3], "line 59");
    EXPECT_EQ (rows[3].time, "00:10.00\n00:20.00");

    // 494 + 494 cannot share a page; 494 + 86 can, and 38 more is too much.
    ASSERT_EQ (pages.pages.size(), 3u);
    EXPECT_EQ (pages.pages[0].size(), 1u);
    EXPECT_EQ (pages.pages[1].size(), 2u);
    EXPECT_EQ (pages.pages[2].size(), 1u);
}

TEST (ChartLayout, PagesHoldSixteenRowsOf38Points)
{
    struct Case { int spans; std::vector<size_t> perPage; };
    const Case cases[] = { { 16, { 16 } }, { 17, { 16, 1 } }, { 32, { 16, 16 } }, { 33, { 16, 16, 1 } } };

    for (const auto& c : cases)
    {
        juce::StringArray labels;
        for (int i = 0; i < c.spans; ++i)
            labels.add ("C");
        const auto pages = ChordChart::layout (songOf (labels, 3), 0, grid);

        std::vector<size_t> perPage;
        for (const auto& page : pages.pages)
            perPage.push_back (page.size());
        EXPECT_EQ (perPage, c.perPage) << c.spans << " spans";
    }
}

// A chord text that wraps to many lines sets the row's height; a row taller
// than a page stays on the page it starts rather than leaving one empty.
TEST (ChartLayout, RowHeightFollowsTheChordAndTallRowsStay)
{
    auto document = songOf ({ "C", "Dm" }, 4);
    // 75 points at 15 points: five characters a line, 40 lines of chord text.
    document.chords.getReference (0).label = "C" + juce::String::repeatedString ("x", 199);

    const auto pages = ChordChart::layout (document, 0, grid);
    ASSERT_EQ (pages.pages.size(), 2u);
    ASSERT_EQ (pages.pages[0].size(), 1u);
    EXPECT_EQ (pages.pages[0][0].height, 17 * 40 + 18);
    EXPECT_EQ (pages.pages[1][0].chord, "Dm");

    // The same row as the second of a page moves to a page of its own.
    std::swap (document.chords.getReference (0).label, document.chords.getReference (1).label);
    const auto swapped = ChordChart::layout (document, 0, grid);
    ASSERT_EQ (swapped.pages.size(), 2u);
    EXPECT_EQ (swapped.pages[0][0].chord, "Dm");
    EXPECT_EQ (swapped.pages[1][0].height, 17 * 40 + 18);
}

TEST (ChartLayout, WrapKeepsLineBreaksAndEmptyLines)
{
    EXPECT_TRUE (ChordChart::wrap ("", 100, 10, grid).isEmpty());
    EXPECT_EQ (ChordChart::wrap ("ab\n\ncd\r\n", 100, 10, grid), juce::StringArray ("ab", "", "cd", ""));
    EXPECT_EQ (ChordChart::wrap ("abcdefg", 30, 10, grid), juce::StringArray ("abc", "def", "g"));
    // Narrower than one character: still one character a piece.
    EXPECT_EQ (ChordChart::wrap (utf8 ("和弦"), 1, 12, grid), juce::StringArray (utf8 ("和"), utf8 ("弦")));
}

// Whatever a typesetter answers, the pieces give the whole line back and
// none is empty.
TEST (ChartLayout, WrapNeverLosesTextToAnOddTypesetter)
{
    struct Odd final : ChartTypesetter
    {
        juce::StringArray answer;
        juce::StringArray breakLine (const juce::String&, double, double) const override { return answer; }
    };

    struct Case { juce::StringArray answer; juce::StringArray expected; };
    const Case cases[] = {
        { {}, { "abcd" } },
        { { "", "ab", "", "cd" }, { "ab", "cd" } },
        { { "ab" }, { "ab", "cd" } },
        { { "abc", "defgh" }, { "abc", "d" } },
    };
    for (const auto& c : cases)
    {
        Odd odd;
        odd.answer = c.answer;
        EXPECT_EQ (ChordChart::wrap ("abcd", 50, 10, odd), c.expected) << c.answer.joinIntoString ("|");
    }
}

// With a beat grid that knows its downbeats each row says which bar (and
// beat) its chord starts on and the header names the meter; rows off the
// grid, and charts without one, say nothing of bars.
TEST (ChartLayout, RowsShowTheBarTheirChordStartsIn)
{
    auto document = songOf ({ "C", "G", "Am", "F", "C" }, 2);   // 0, 2, 4, 6, 8 s
    document.bpm = 120;
    std::vector<double> times;
    std::vector<int> places;
    for (int k = 0; k < 14; ++k)   // 0.5 s a beat to 6.5 s, in 3/4 from the second beat
    {
        times.push_back (0.5 * k);
        places.push_back ((k + 2) % 3 + 1);
    }
    document.tempo = BeatGrid::make (times, places);

    const auto pages = ChordChart::layout (document, 0, grid);
    juce::StringArray bars;
    for (const auto& row : allRows (pages))
        bars.add (row.bar);
    const juce::StringArray expected { utf8 ("弱起"), utf8 ("第 2 小节"), utf8 ("第 3 小节第 2 拍"), utf8 ("第 4 小节第 3 拍"), "" };
    EXPECT_EQ (bars, expected);
    EXPECT_TRUE (pages.info.startsWith (utf8 ("BPM 120.0  /  3/4 拍  /  00:10.00  /  MIDI +0 半音"))) << pages.info;

    // Without downbeats, or with a captured tempo map: no bars, no meter.
    auto unplaced = document;
    unplaced.tempo = BeatGrid::make (times, {});
    auto captured = document;
    captured.captured = true;
    for (const auto& other : { unplaced, captured })
    {
        const auto plain = ChordChart::layout (other, 0, grid);
        for (const auto& row : allRows (plain))
            EXPECT_EQ (row.bar, "");
        EXPECT_TRUE (plain.info.startsWith (utf8 ("BPM 120.0  /  00:10.00"))) << plain.info;
    }
}

namespace
{
    juce::StringArray diagramNames (const std::vector<ChordChart::Row>& page)
    {
        juce::StringArray names;
        for (const auto& row : page)
            for (const auto& diagram : row.diagrams)
                names.add (diagram.name);
        return names;
    }
}

// The diagrams name the chords as the chart shows them, each once in order
// of first appearance: the shapes under the capo for a fretted neck, the
// sounding chords for the piano.
TEST (ChartLayout, DiagramsFollowTheChordsAsShown)
{
    auto document = songOf ({ "C", "G", "N", "Am", "C", "Xyz", "G", "F", "C" }, 4);
    document.keyOverride = "C";
    document.capoFret = 3;
    struct Case { ChordChart::Diagrams diagrams; juce::StringArray names; };
    const Case cases[] = {
        { { true, Instrument::guitar }, { "A", "E", "F#m", "D" } },
        { { true, Instrument::ukulele }, { "A", "E", "F#m", "D" } },
        { { true, Instrument::piano }, { "C", "G", "Am", "F" } },
        { { false, Instrument::guitar }, {} },
    };
    for (const auto& c : cases)
    {
        const auto pages = ChordChart::layout (document, 0, grid, c.diagrams);
        EXPECT_EQ (diagramNames (pages.pages[0]), c.names) << ChordShapes::word (c.diagrams.instrument);
        for (const auto& row : pages.pages[0])
            for (const auto& diagram : row.diagrams)
                EXPECT_EQ (diagram.shape, ChordShapes::shape (diagram.name, c.diagrams.instrument)) << diagram.name;
    }

    // Transposed, the piano's chords move with the song.
    const auto up = ChordChart::layout (document, 2, grid, { true, Instrument::piano });
    EXPECT_EQ (diagramNames (up.pages[0]), juce::StringArray ({ "D", "A", "Bm", "G" }));
}

// Many chords: the diagrams wrap into rows at the top of the first page and
// push its chord rows down; every chord row is still there, in order, and no
// page is fuller than before.
TEST (ChartLayout, ManyDiagramsWrapIntoRowsOnTheFirstPageOnly)
{
    const juce::StringArray roots { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    juce::StringArray labels;
    for (int i = 0; i < 48; ++i)
        labels.add (roots[i % 12] + (i % 24 < 12 ? "" : "m"));
    const auto document = songOf (labels, 2);

    for (auto instrument : { Instrument::guitar, Instrument::piano })
    {
        const auto plain = ChordChart::layout (document, 0, grid);
        const auto with = ChordChart::layout (document, 0, grid, { true, instrument });
        const int perRow = instrument == Instrument::piano ? 5 : 7;

        // 24 different chords.
        size_t diagramRows = 0;
        for (const auto& row : with.pages[0])
        {
            if (row.diagrams.empty())
                break;
            EXPECT_EQ ((int) row.diagrams.size(), juce::jmin (perRow, 24 - perRow * (int) diagramRows));
            ++diagramRows;
        }
        EXPECT_EQ (diagramRows, (size_t) (24 + perRow - 1) / (size_t) perRow);
        EXPECT_EQ (diagramNames (with.pages[0]).size(), 24);
        for (size_t p = 1; p < with.pages.size(); ++p)
            EXPECT_TRUE (diagramNames (with.pages[p]).isEmpty()) << "page " << p + 1;

        juce::StringArray chordsPlain, chordsWith;
        for (const auto& page : plain.pages)
            for (const auto& row : page)
                chordsPlain.add (row.chord);
        for (const auto& page : with.pages)
        {
            double height = 0;
            for (const auto& row : page)
            {
                height += row.height;
                if (row.diagrams.empty())
                    chordsWith.add (row.chord);
            }
            EXPECT_LE (height, 610.0);
        }
        EXPECT_EQ (chordsWith, chordsPlain);
        EXPECT_GE (with.pages.size(), plain.pages.size());
        EXPECT_LT (with.pages[0].size() - diagramRows, plain.pages[0].size()) << "the chord rows are pushed down";
        EXPECT_EQ (ChordChart::pageCount (document, 0, { true, instrument }), (int) ChordChart::layout (document, 0, { true, instrument }).pages.size());
    }
}
