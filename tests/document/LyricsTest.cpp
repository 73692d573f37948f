/*
 * Checks how lyric text turns into timed lines and back. ChordDocument::parseLyrics gets text and
 * a song length and gives one LyricLine per line of text, while lyricText writes a document's
 * lines out again with a minutes, seconds and hundredths mark. Both sides share one convention: a
 * negative start means the line is untimed. The last test joins the two directions, so a change to
 * the mark format has to suit both.
 */
#include "document/ChordDocument.h"

#include <gtest/gtest.h>

namespace
{
struct MarkCase
{
    const char* line;
    double time;
    const char* words;
};

// Minutes count 60 seconds each, so "[1:05]" gives 1 * 60 + 5 = 65. Only the first mark is taken
// off; a second one, as in "[00:12]a[00:20]b", stays in the words.
const MarkCase markCases[] = {
    { "[00:12.34]Hello", 12.34, "Hello" },
    { "[1:05]Hi", 65.0, "Hi" },
    { "[:07.5]x", 7.5, "x" },
    { "[00:12.34] Hello", 12.34, " Hello" },
    { "[00:12]a[00:20]b", 12.0, "a[00:20]b" },
    { "[00:12.3.4]x", 12.3, "x" },
    { "[:]x", 0.0, "x" },
    { "[00:.5]x", 0.5, "x" },
    { "[02:00]", 120.0, "" },
    { "[00:01]a]b", 1.0, "a]b" },
    { "[10:00.00]late", 300.0, "late" },                // pulled back to the song end
    { "[99999999999999999999:00]x", 300.0, "x" },       // no overflow, just late
    // Not marks: the whole line stays, untimed.
    { "[intro]text", -1, "[intro]text" },
    { "[00-12]text", -1, "[00-12]text" },
    { "[1:2:3]text", -1, "[1:2:3]text" },
    { "[ 00:12]text", -1, "[ 00:12]text" },
    { "[00:12 ]text", -1, "[00:12 ]text" },
    { " [00:01.00]text", -1, " [00:01.00]text" },
    { "[]text", -1, "[]text" },
    { "[00:12", -1, "[00:12" },
    { "[-1:00]x", -1, "[-1:00]x" },
    { "plain words", -1, "plain words" },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MarkCase; failures then name the lyric line.
void PrintTo (const MarkCase& c, std::ostream* os) { *os << "'" << c.line << "'"; }

class LyricMarkTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P (LyricMarkTest, ReadsOnlyAValidLeadingMark)
{
    const auto& c = GetParam();
    const auto lines = ChordDocument::parseLyrics (c.line, 300);

    ASSERT_EQ (lines.size(), 1);
    EXPECT_NEAR (lines[0].start, c.time, 1e-9);
    EXPECT_EQ (lines[0].text, juce::String (c.words));
}

INSTANTIATE_TEST_SUITE_P (Lines, LyricMarkTest, ::testing::ValuesIn (markCases));

TEST (Lyrics, EveryLineIsKeptInOrderWhateverItsBreak)
{
    const auto lines = ChordDocument::parseLyrics ("a\nb\n", 30);
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], (LyricLine { -1, "a" }));
    EXPECT_EQ (lines[1], (LyricLine { -1, "b" }));
    EXPECT_EQ (lines[2], (LyricLine { -1, "" }));

    // "\r\n" is a single break, so the lone "\r" after it ends an empty line. The 20 s line stays
    // ahead of the 5 s one: nothing is sorted by time.
    const auto mixed = ChordDocument::parseLyrics ("[00:20]late\r\n\r[00:05]early\rend", 30);
    ASSERT_EQ (mixed.size(), 4);
    EXPECT_EQ (mixed[0], (LyricLine { 20, "late" }));
    EXPECT_EQ (mixed[1], (LyricLine { -1, "" }));
    EXPECT_EQ (mixed[2], (LyricLine { 5, "early" }));
    EXPECT_EQ (mixed[3], (LyricLine { -1, "end" }));

    // A song without a known length pins every mark to 0 instead of misbehaving.
    EXPECT_EQ (ChordDocument::parseLyrics ("[00:05]x", 0)[0].start, 0.0);
}

TEST (Lyrics, TextWritesMarksOnlyForTimedLines)
{
    ChordDocument doc;
    doc.lyrics.add ({ 4.5, "Hi" });
    doc.lyrics.add ({ -1, "note" });
    EXPECT_EQ (doc.lyricText(), "[00:04.50]Hi\nnote");

    struct Case { double time; const char* expected; };
    // For example, 59.996 s is 5999.6 hundredths, which rounds to 6000 and splits into 1 minute
    // and 0 seconds. Minutes run on past 59, as there is no hour field.
    const Case cases[] = {
        { 65.25, "[01:05.25]x" },
        { 720.5, "[12:00.50]x" },
        { 0.0, "[00:00.00]x" },
        { -0.0, "[00:00.00]x" },
        { 599.994, "[09:59.99]x" },
        // Rounded before the minutes are split off: never 60 seconds.
        { 59.996, "[01:00.00]x" },
        { 119.997, "[02:00.00]x" },
        { 59.994, "[00:59.99]x" },
        { 3599.999, "[60:00.00]x" },
        { -0.5, "x" },      // between -1 and 0: untimed
        { -1, "x" },
    };

    for (auto& c : cases)
    {
        ChordDocument one;
        one.lyrics.add ({ c.time, "x" });
        EXPECT_EQ (one.lyricText(), juce::String (c.expected)) << c.time;
    }

    EXPECT_EQ (ChordDocument().lyricText(), "");
}

TEST (Lyrics, TextAndBackKeepsWordsAndHundredths)
{
    ChordDocument doc;
    // The leading spaces and the inner "[00:03]" must survive, since only the mark written in
    // front is read back as a time.
    doc.lyrics.add ({ 1.234, juce::String::fromUTF8 ("  你好 [00:03]") });
    doc.lyrics.add ({ -1, "" });
    doc.lyrics.add ({ 125.678, "[x]" });

    const auto back = ChordDocument::parseLyrics (doc.lyricText(), 200);
    ASSERT_EQ (back.size(), 3);
    EXPECT_NEAR (back[0].start, 1.23, 1e-9);
    EXPECT_EQ (back[0].text, doc.lyrics[0].text);
    EXPECT_EQ (back[1], doc.lyrics[1]);
    EXPECT_NEAR (back[2].start, 125.68, 1e-9);
    EXPECT_EQ (back[2].text, "[x]");
}
} // namespace
