/*
 * Checks line breaking with the back end's own typesetter: pieces must join back into the exact
 * line, fit the width, and split inside a Latin word only when nothing wider fits.
 */
#include "ChartFixtures.h"

#include "chart/ChartBackEnd.h"

namespace
{
    const ChartTypesetter& pango() { return ChartBackEnd::typesetter(); }

    // A piece fits when the typesetter would not break it again.
    void expectFittingPieces (const juce::String& line, double width, double size)
    {
        const auto pieces = pango().breakLine (line, width, size);
        // A failure here leaves only this helper; the calling test carries on with its own checks.
        ASSERT_FALSE (pieces.isEmpty()) << line;
        EXPECT_EQ (pieces.joinIntoString (""), line);
        for (const auto& piece : pieces)
        {
            EXPECT_TRUE (piece.isNotEmpty());
            // The join above needs pieces to keep their spaces, so a trailing one is trimmed
            // before measuring again.
            EXPECT_EQ (pango().breakLine (piece.trimEnd(), width, size).size(), 1) << piece;
        }
    }
}

TEST (ChartPango, BreaksBetweenWordsAndGivesTheLineBack)
{
    const juce::String sentence ("the quick brown fox jumps over the lazy dog again and again");
    expectFittingPieces (sentence, 120, 12);

    const auto pieces = pango().breakLine (sentence, 120, 12);
    // One unbroken piece would pass the word check below, so breaking has to be proved first.
    EXPECT_GT (pieces.size(), 2);
    // Latin text is broken at spaces: no word is cut in two.
    for (const auto& piece : pieces)
        for (const auto& word : juce::StringArray::fromTokens (piece.trim(), " ", ""))
            EXPECT_TRUE (sentence.contains (" " + word + " ") || sentence.startsWith (word + " ") || sentence.endsWith (" " + word)) << word;

    EXPECT_EQ (pango().breakLine (sentence, 2000, 12), juce::StringArray (sentence));
}

TEST (ChartPango, ChineseLinesBreakBetweenCharacters)
{
    const auto line = juce::String::repeatedString (utf8 ("月亮代表我的心"), 10);   // 70 characters
    expectFittingPieces (line, 345, 12);

    // About 28 full-width characters of 12 points fit 345 points.
    const auto pieces = pango().breakLine (line, 345, 12);
    // 345 / 12 is 28.75, so 70 characters split as 28 + 28 + 14.
    ASSERT_EQ (pieces.size(), 3);
    EXPECT_NEAR (pieces[0].length(), 28, 1);
}

TEST (ChartPango, EveryPieceHoldsACharacterEvenWhenNothingFits)
{
    const auto pieces = ChordChart::wrap (utf8 ("Am和弦"), 1, 15, pango());
    EXPECT_EQ (pieces, juce::StringArray (juce::Array<juce::String> { "A", "m", utf8 ("和"), utf8 ("弦") }));
}
