#include "document/ChordDocument.h"
#include "document/LyricsImport.h"
#include "document/Utf8Text.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

LyricsImport::Result importBytes (const std::string& bytes)
{
    return LyricsImport::fromBytes (bytes.data(), bytes.size());
}
}

TEST (LyricsImport, PlainTextAndPlainMarksPassThroughUnchanged)
{
    for (const char* text : { "第一行\n[00:12.34]第二行\n\n[intro]间奏", "[00:20.00]b\n[00:10.00]a", "a\r\nb\r\n" })
    {
        const auto result = importBytes (text);
        ASSERT_EQ (result.outcome, LyricsImport::Outcome::ok) << text;
        EXPECT_EQ (result.lyrics, utf8 (text)) << "marks out of order stay as the file has them";
        EXPECT_TRUE (result.title.isEmpty());
    }

    // A byte-order mark is not part of the first line.
    const auto bom = importBytes ("\xef\xbb\xbf[00:01.00]x");
    EXPECT_EQ (bom.lyrics, "[00:01.00]x");
}

TEST (LyricsImport, LrcHeadersOffsetAndRepeatedMarksBecomeEditorLines)
{
    const auto result = importBytes ("[ti:月亮代表我的心]\n"
                                     "[ar:邓丽君]\n"
                                     "[al:ignored]\n"
                                     "[by:someone]\n"
                                     "[offset:500]\n"
                                     "[00:10.50]你问我爱你有多深\n"
                                     "[00:20.00][01:20.00]我爱你有几分\n"
                                     "副歌（无时间）\n"
                                     "[00:30.25]我的情也真\n"
                                     "[00:00.20]前奏\n");
    ASSERT_EQ (result.outcome, LyricsImport::Outcome::ok);
    EXPECT_EQ (result.title, utf8 ("月亮代表我的心"));
    EXPECT_EQ (result.artist, utf8 ("邓丽君"));

    // Every mark 0.5 s sooner (never below 0), each mark of the repeated line
    // its own line, in time order; the untimed line stays after its neighbour.
    EXPECT_EQ (result.lyrics, utf8 ("[00:00.00]前奏\n"
                                    "[00:10.00]你问我爱你有多深\n"
                                    "[00:19.50]我爱你有几分\n"
                                    "[00:29.75]我的情也真\n"
                                    "[01:19.50]我爱你有几分\n"
                                    "副歌（无时间）"));

    // What the editor then parses: the lines and their times.
    const auto lines = ChordDocument::parseLyrics (result.lyrics, 200.0);
    ASSERT_EQ (lines.size(), 6);
    EXPECT_NEAR (lines[2].start, 19.5, 1e-9);
    EXPECT_EQ (lines[4].text, utf8 ("我爱你有几分"));
}

TEST (LyricsImport, RefusesWhatIsNotUtf8Text)
{
    struct Case { std::string bytes; LyricsImport::Outcome outcome; };
    const Case cases[] = {
        { "\xc4\xe3\xba\xc3\xca\xc0\xbd\xe7", LyricsImport::Outcome::notUtf8 },      // 你好世界 in GBK
        { "\xe0\x80\x80" "abc", LyricsImport::Outcome::notUtf8 },                    // overlong NUL
        { "\xed\xa0\x80", LyricsImport::Outcome::notUtf8 },                          // a UTF-16 surrogate
        { std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), LyricsImport::Outcome::notText },
        { std::string ("ab\0cd", 5), LyricsImport::Outcome::notText },
        { std::string (LyricsImport::largestFile + 1, 'a'), LyricsImport::Outcome::tooLarge },
    };
    for (const auto& c : cases)
    {
        const auto result = importBytes (c.bytes);
        EXPECT_EQ (result.outcome, c.outcome) << c.bytes.substr (0, 16);
        EXPECT_TRUE (result.lyrics.isEmpty());
        EXPECT_TRUE (LyricsImport::message (c.outcome).startsWith (utf8 ("歌词导入失败：")));
    }

    EXPECT_EQ (LyricsImport::read (juce::File ("/nonexistent/vorla/lyrics.lrc")).outcome,
               LyricsImport::Outcome::unreadable);
}
