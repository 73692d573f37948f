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
    for (const char* text : { "第一行\n[00:12.34]第二行\n\n[intro]间奏", "[00:20.00]b\n[00:10.00]a", "[00:01.005]ms" })
    {
        const auto result = importBytes (text);
        ASSERT_EQ (result.outcome, LyricsImport::Outcome::ok) << text;
        EXPECT_EQ (result.lyrics, utf8 (text)) << "marks out of order stay as the file has them";
        EXPECT_TRUE (result.title.isEmpty());
        EXPECT_EQ (result.encoding, "UTF-8");
    }

    // A byte-order mark is not part of the first line.
    const auto bom = importBytes ("\xef\xbb\xbf[00:01.00]x");
    EXPECT_EQ (bom.lyrics, "[00:01.00]x");
}

// The break that ends a file's last line adds no empty line to the lyrics;
// an empty line the file really has stays.
TEST (LyricsImport, TheFilesLastLineBreakStartsNoLine)
{
    struct Case { const char* bytes; int lines; };
    const Case cases[] = {
        { "[00:01.00]a\n", 1 },
        { "[00:01.00]a\r\n", 1 },
        { "a\rb\r", 2 },
        { "[ti:t]\n[00:01.00]a\n[00:02.00]b\n", 2 },
        { "[00:01.00][00:03.00]a\n[00:02.00]b\n", 3 },
        { "a\n\n", 2 },
        { "\n", 0 },       // one empty line, ended: no lyrics
        { "a", 1 },
    };
    for (const auto& c : cases)
    {
        const auto result = importBytes (c.bytes);
        ASSERT_EQ (result.outcome, LyricsImport::Outcome::ok);
        const auto lines = ChordDocument::parseLyrics (result.lyrics, 60);
        EXPECT_EQ (lines.size(), c.lines) << "'" << c.bytes << "' gave '" << result.lyrics << "'";
    }
}

// Header tags are taken out and nothing else changes: the marks keep their
// milliseconds and the lines their order, as in the same file without them.
TEST (LyricsImport, HeaderTagsLeaveTimesAndOrderAlone)
{
    const std::string body = "[00:20.005]b\n[00:10.00]a\n\nuntimed\n[00:15.1]c";
    const auto without = importBytes (body);
    const auto with = importBytes ("[ti:T]\n[ar:A]\n[al:album]\n[by:x]\n" + body + "\n");

    ASSERT_EQ (with.outcome, LyricsImport::Outcome::ok);
    EXPECT_EQ (with.title, "T");
    EXPECT_EQ (with.artist, "A");
    EXPECT_EQ (without.lyrics, utf8 (body.c_str()));
    EXPECT_EQ (with.lyrics, without.lyrics);

    const auto lines = ChordDocument::parseLyrics (with.lyrics, 60);
    ASSERT_EQ (lines.size(), 5);
    EXPECT_DOUBLE_EQ (lines[0].start, 20.005);
    EXPECT_DOUBLE_EQ (lines[4].start, 15.1);

    // An offset moves every mark by whole milliseconds, without rounding.
    const auto moved = importBytes ("[offset:-5]\n[00:10.001]x\n[00:59.995]y\n[00:01.00]z");
    EXPECT_EQ (moved.lyrics, "[00:10.006]x\n[01:00.00]y\n[00:01.005]z");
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

// A mark in a file means what the same mark typed in the editor means, odd
// forms and a minute count too long for an integer included; the second mark
// on each line makes the import write the first out again in its own form.
TEST (LyricsImport, MarksReadAsTheEditorReadsThem)
{
    constexpr double farEnd = 1.0e12;
    for (const char* tag : { "00:12.34", "1:05", ":07.5", "00:12.3.4", ":", "00:.5", "99999999999999999999:00",
                             "18446744073709551615:00", "intro", "1:2:3", " 00:12", "00:12 ", "-1:00", "" })
    {
        const auto typed = ChordDocument::parseLyrics (juce::String ("[") + tag + "]w", farEnd)[0].start;
        const auto original = juce::String ("[") + tag + "][00:00.01]w";
        const auto imported = LyricsImport::fromText (original);

        if (typed < 0)
        {
            EXPECT_EQ (imported.lyrics, original) << "not a mark: the line stays as written";
            continue;
        }

        const auto lines = ChordDocument::parseLyrics (imported.lyrics, farEnd);
        ASSERT_EQ (lines.size(), 2) << tag;
        const auto other = lines[0].start == 0.01 ? lines[1].start : lines[0].start;
        EXPECT_NEAR (other, typed, 0.0005) << tag << " became " << imported.lyrics;
    }
}

namespace
{
std::string encoded (const juce::String& text, const char* encoding)
{
    // Encoded by iconv(1), which the code under test does not share a state with.
    const auto folder = juce::File::createTempFile ("vorla-lyrics-encoding");
    folder.createDirectory();
    const auto in = folder.getChildFile ("in.txt");
    in.replaceWithText (text, false, false, nullptr);
    juce::ChildProcess iconv;
    std::string bytes;
    if (iconv.start (juce::StringArray { "iconv", "-f", "UTF-8", "-t", encoding, in.getFullPathName() }, juce::ChildProcess::wantStdOut))
    {
        char buffer[4096];
        for (int n; (n = iconv.readProcessOutput (buffer, sizeof (buffer))) > 0;)
            bytes.append (buffer, (size_t) n);
        iconv.waitForProcessToFinish (30000);
    }
    folder.deleteRecursively();
    return bytes;
}
}

// Lyric files as Chinese Windows, Notepad and older players save them.
TEST (LyricsImport, OtherEncodingsAreReadAsTheTextTheyHold)
{
    const auto lrc = utf8 ("[ti:月亮代表我的心]\n[00:10.50]你问我爱你有多深\n[00:20.00]我爱你有几分");
    const auto lyrics = utf8 ("[00:10.50]你问我爱你有多深\n[00:20.00]我爱你有几分");
    struct Case { juce::String text; const char* encoding; std::string bom; const char* found; };
    const Case cases[] = {
        { lrc, "GBK", "", "GB18030" },
        { utf8 ("[00:01.00]第一行"), "GBK", "", "GB18030" },          // too short for the detector alone
        { utf8 ("你好世界"), "GBK", "", "GB18030" },
        { lrc, "UTF-16LE", "\xff\xfe", "UTF-16LE" },
        { lrc, "UTF-16BE", "\xfe\xff", "UTF-16BE" },
        { lrc, "UTF-32LE", std::string ("\xff\xfe\0\0", 4), "UTF-32LE" },
        { lrc, "UTF-8", "\xef\xbb\xbf", "UTF-8" },
        { utf8 ("[00:10.50]你問我愛你有多深\n[00:20.00]我愛你有幾分，你去想一想，你去看一看"), "BIG5", "", "BIG5" },
    };

    for (const auto& c : cases)
    {
        const auto bytes = c.bom + encoded (c.text, c.encoding);
        ASSERT_FALSE (bytes.empty()) << c.encoding;
        const auto result = importBytes (bytes);
        ASSERT_EQ (result.outcome, LyricsImport::Outcome::ok) << c.encoding << ": " << LyricsImport::message (result);
        EXPECT_EQ (result.encoding, c.found);
        if (c.text == lrc)
        {
            EXPECT_EQ (result.title, utf8 ("月亮代表我的心")) << c.encoding;
            EXPECT_EQ (result.lyrics, lyrics) << c.encoding;
        }
        else
        {
            EXPECT_EQ (result.lyrics, c.text) << c.encoding;
        }
    }

    // Through the file, as the editor and the command line read it.
    const auto folder = juce::File::createTempFile ("vorla-lyrics-gbk");
    folder.createDirectory();
    const auto file = folder.getChildFile ("gbk.lrc");
    const auto gbk = encoded (lrc, "GBK");
    file.replaceWithData (gbk.data(), gbk.size());
    EXPECT_EQ (LyricsImport::read (file).lyrics, lyrics);
    folder.deleteRecursively();
}

TEST (LyricsImport, RefusesWhatCannotBeDecodedNamingTheEncoding)
{
    struct Case { std::string bytes; LyricsImport::Outcome outcome; const char* named; };
    const Case cases[] = {
        { std::string ("\xff\xfe" "a\0\x3d\xd8" "b\0", 8), LyricsImport::Outcome::undecodable, "UTF-16LE" },   // a lone surrogate
        { std::string ("\xfe\xff" "\0a\xdc\x00", 6), LyricsImport::Outcome::undecodable, "UTF-16BE" },
        { std::string ("\xff\xfe" "a\0b", 5), LyricsImport::Outcome::undecodable, "UTF-16LE" },               // half a character
        { "\xef\xbb\xbf" "ok \xc0\xaf", LyricsImport::Outcome::undecodable, "UTF-8" },                         // overlong after a UTF-8 mark
        { std::string ("\xff\xfe" "a\0\0\0", 6), LyricsImport::Outcome::notText, nullptr },                     // NUL in UTF-16 text
        { std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), LyricsImport::Outcome::notText, nullptr },
        { std::string ("ab\0cd", 5), LyricsImport::Outcome::notText, nullptr },
        { std::string (LyricsImport::largestFile + 1, 'a'), LyricsImport::Outcome::tooLarge, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto result = importBytes (c.bytes);
        EXPECT_EQ (result.outcome, c.outcome) << c.bytes.substr (0, 16);
        EXPECT_TRUE (result.lyrics.isEmpty());
        const auto message = LyricsImport::message (result);
        EXPECT_TRUE (message.startsWith (utf8 ("歌词导入失败：")));
        if (c.named != nullptr)
        {
            EXPECT_TRUE (message.contains (juce::String (" ") + c.named + " ")) << message;
        }
    }

    LyricsImport::Result unknown;
    unknown.outcome = LyricsImport::Outcome::unknownEncoding;
    EXPECT_TRUE (LyricsImport::message (unknown).contains (utf8 ("编码")));

    EXPECT_EQ (LyricsImport::read (juce::File ("/nonexistent/vorla/lyrics.lrc")).outcome,
               LyricsImport::Outcome::unreadable);
}
