/*
 * Writes chord documents to real files in a throwaway folder, then compares the bytes or reads
 * them back through DocumentFile. smallDocument() and expectedSmallFile form a pair, a value and
 * its exact text, so a change to one needs the matching change in the other. An outside XML reader
 * also checks the output, so the writer is not judged by its own reader alone. The other tests
 * cover source paths, bad input and writes that cannot succeed.
 */
#include "ExternalReader.h"
#include "document/DocumentFile.h"

#include <gtest/gtest.h>

namespace
{
// The destructor removes the folder with its contents, also when a failed ASSERT returns from the
// test early.
struct TempFolder
{
    // createTempFile only picks an unused name; nothing exists on disk until the constructor
    // creates the folder.
    juce::File folder = juce::File::createTempFile ("vorla-doc-test");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

ChordDocument smallDocument()
{
    ChordDocument doc;
    doc.source = "song-audio.wav";
    // The first character is U+548C, decimal 21644, which gives the &#21644; in the expected text.
    doc.title = juce::String::fromUTF8 ("和弦");
    // Holds the four characters that the expected text shows as entities: ampersand, double quote,
    // less-than and greater-than.
    doc.artist = "Tom & \"Jerry\" <duo>";
    doc.duration = 12.5;
    doc.lyrics.add ({ 1.5, juce::String::fromUTF8 ("啦") });

    ChordSpan span;
    span.start = 0;
    span.end = 2.5;
    span.label = "Am";
    span.likelihood = -1.25;
    span.edited = true;
    doc.chords.add (span);
    return doc;
}

// The exact bytes of the analysis file for smallDocument(): XML declaration,
// a blank line, the next attribute moved to a new line once a line holds more
// than 60 characters of attributes (aligned after the tag name), two spaces
// per level, non-ASCII text as decimal character references, CR LF, no BOM.
const char* const expectedSmallFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "\r\n"
    "<VORLA_CHORD_DOCUMENT capoFret=\"0\" displayTranspose=\"0\" followPitch=\"0\" keyOverride=\"\"\r\n"
    "                      source=\"song-audio.wav\" warning=\"\" title=\"&#21644;&#24358;\" artist=\"Tom &amp; &quot;Jerry&quot; &lt;duo&gt;\"\r\n"
    "                      detectedBpm=\"0.0\" tempoStable=\"0\" tempoNote=\"\" duration=\"12.5\"\r\n"
    "                      bpm=\"120.0\" gridOffset=\"0.0\" hostOrigin=\"0.0\" captured=\"0\">\r\n"
    "  <LYRIC start=\"1.5\" text=\"&#21862;\"/>\r\n"
    "  <CHORD start=\"0.0\" end=\"2.5\" label=\"Am\" likelihood=\"-1.25\" review=\"0\"\r\n"
    "         edited=\"1\"/>\r\n"
    "</VORLA_CHORD_DOCUMENT>\r\n";

TEST (DocumentFile, WritesTheExactTextForm)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("small.vchord");
    ASSERT_TRUE (DocumentFile::write (smallDocument(), file));

    juce::MemoryBlock bytes;
    // Loaded as raw bytes, so a wrong line ending or a byte order mark cannot be hidden by text
    // conversion.
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const std::string written (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_EQ (written, std::string (expectedSmallFile));
    EXPECT_EQ (DocumentFile::text (smallDocument()), juce::String (expectedSmallFile));
}

TEST (DocumentFile, WrittenFileIsWellFormedToAnIndependentReader)
{
    TempFolder temp;
    auto doc = smallDocument();
    // An XML parser turns raw line breaks in an attribute into spaces, so both kinds must be
    // written as character references to come back unchanged.
    doc.warning = "line one\nline two\r\nthree";
    // The last character lies above U+FFFF. It has to become one reference, as references to the
    // two halves of a surrogate pair are not well-formed XML.
    doc.tempoNote = juce::String::fromUTF8 ("无稳定节拍 ♩ 😀");
    doc.tempo.add ({ 0, 0, 100 });
    const auto file = temp.folder.getChildFile ("well-formed.vchord");
    ASSERT_TRUE (DocumentFile::write (doc, file));

    const auto lint = runReader ({ "xmllint", "--noout", file.getFullPathName() });
    ASSERT_TRUE (lint.started) << lint.output;
    EXPECT_EQ (lint.exitCode, 0) << lint.output;

    // Line breaks inside values survive as character references.
    const auto back = DocumentFile::read (file);
    ASSERT_EQ (back.outcome, DocumentFile::Outcome::ok);
    EXPECT_EQ (back.document.warning, doc.warning);
    EXPECT_EQ (back.document.tempoNote, doc.tempoNote);
    // Once the CR LF pairs that end the lines are removed, a leftover CR or LF would mean that a
    // lone break from a value was written raw.
    EXPECT_FALSE (file.loadFileAsString().replace ("\r\n", "").containsAnyOf ("\r\n"));
}

TEST (DocumentFile, ReadResolvesARelativeSourceAgainstTheFilesFolder)
{
    TempFolder temp;
    const auto sub = temp.folder.getChildFile ("songs");
    ASSERT_TRUE (sub.createDirectory());

    struct Case { juce::String source; juce::String expected; };
    // The base is the folder holding the document, here songs, so ../other.wav lands in its
    // parent. Absolute and empty sources must come back as they are.
    const Case cases[] = {
        { "song-audio.wav", sub.getChildFile ("song-audio.wav").getFullPathName() },
        { "../other.wav", temp.folder.getChildFile ("other.wav").getFullPathName() },
        { "/absolute/path.wav", "/absolute/path.wav" },
        { "", "" },
    };

    for (auto& c : cases)
    {
        auto doc = smallDocument();
        doc.source = c.source;
        const auto file = sub.getChildFile ("a.vchord");
        ASSERT_TRUE (DocumentFile::write (doc, file));

        const auto reading = DocumentFile::read (file);
        ASSERT_EQ (reading.outcome, DocumentFile::Outcome::ok);
        EXPECT_EQ (reading.document.source, c.expected) << c.source;

        // Comparing the whole document shows that resolving the source changes no other field.
        auto expected = doc;
        expected.source = c.expected;
        EXPECT_EQ (reading.document, expected);
    }
}

TEST (DocumentFile, BadFilesAreReportedNotCrashedOn)
{
    TempFolder temp;
    struct Case { const char* name; const char* content; DocumentFile::Outcome outcome; };
    // Text that does not parse as XML is unreadable. XML that parses but has another root, or a
    // duration that is missing, zero or not a number, is invalid. The last case starts with a
    // UTF-8 byte order mark, which the reader must accept.
    const Case cases[] = {
        { "not-xml.vchord", "this is not xml <<<", DocumentFile::Outcome::unreadable },
        { "empty.vchord", "", DocumentFile::Outcome::unreadable },
        { "truncated.vchord", "<VORLA_CHORD_DOCUMENT duration=\"30\"><CHORD", DocumentFile::Outcome::unreadable },
        { "other-root.vchord", "<VORLA_CHORD_STATE duration=\"30\"/>", DocumentFile::Outcome::invalid },
        { "no-duration.vchord", "<VORLA_CHORD_DOCUMENT bpm=\"100\"/>", DocumentFile::Outcome::invalid },
        { "zero-duration.vchord", "<VORLA_CHORD_DOCUMENT duration=\"0\"/>", DocumentFile::Outcome::invalid },
        { "text-duration.vchord", "<VORLA_CHORD_DOCUMENT duration=\"long\"/>", DocumentFile::Outcome::invalid },
        { "good.vchord", "\xEF\xBB\xBF<VORLA_CHORD_DOCUMENT duration=\"30\"/>", DocumentFile::Outcome::ok },
    };

    for (auto& c : cases)
    {
        const auto file = temp.folder.getChildFile (c.name);
        // Writes exactly the bytes given, so the empty case really is a file of zero bytes.
        ASSERT_TRUE (file.replaceWithData (c.content, strlen (c.content)));
        EXPECT_EQ (DocumentFile::read (file).outcome, c.outcome) << c.name;
    }

    // A path with no file and a path that is a folder count as unreadable too.
    EXPECT_EQ (DocumentFile::read (temp.folder.getChildFile ("missing.vchord")).outcome, DocumentFile::Outcome::unreadable);
    EXPECT_EQ (DocumentFile::read (temp.folder).outcome, DocumentFile::Outcome::unreadable);

    EXPECT_EQ (DocumentFile::message (DocumentFile::Outcome::unreadable), juce::String::fromUTF8 ("分析文件无法读取。"));
    EXPECT_EQ (DocumentFile::message (DocumentFile::Outcome::invalid), juce::String::fromUTF8 ("分析文件无效。"));
    EXPECT_EQ (DocumentFile::message (DocumentFile::Outcome::ok), juce::String());
}

TEST (DocumentFile, AFailedWriteLeavesTheOldFileAlone)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("keep.vchord");
    ASSERT_TRUE (DocumentFile::write (smallDocument(), file));

    auto changed = smallDocument();
    changed.title = "new";
    ASSERT_TRUE (DocumentFile::write (changed, file)); // replacing works
    EXPECT_EQ (DocumentFile::read (file).document.title, "new");

    // The parent folder does not exist, and write must report failure rather than create it; the
    // count at the end would include a new folder.
    EXPECT_FALSE (DocumentFile::write (smallDocument(), temp.folder.getChildFile ("missing-folder/x.vchord")));

    // A folder full of files in the way cannot be replaced; it stays, and no
    // temporary file is left beside it.
    const auto blocked = temp.folder.getChildFile ("blocked.vchord");
    // create also makes missing parent folders, which is what turns blocked.vchord into a folder
    // that is not empty.
    ASSERT_TRUE (blocked.getChildFile ("inside.txt").create());
    EXPECT_FALSE (DocumentFile::write (smallDocument(), blocked));
    EXPECT_TRUE (blocked.isDirectory());
    // The two entries are keep.vchord and blocked.vchord. The search is not recursive, so
    // inside.txt is not counted.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2); // hidden files count too
}
} // namespace
