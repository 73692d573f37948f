#include "document/DocumentFile.h"
#include "document/SafeWrite.h"
#include "document/SafeXml.h"
#include "document/UserPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("vorla-safe-files");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

// Gives access to the protected writer of JUCE's binary XML block, the form
// the saved session is stored in.
struct BinaryXml : juce::AudioProcessor
{
    static juce::MemoryBlock of (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        copyXmlToBinary (xml, block);
        return block;
    }
};
} // namespace

// Inputs on which JUCE's own parser hangs or reads past its buffer, and other
// text that is not an analysis. Each must come back as unreadable, at once.
TEST (SafeXml, HostileAndBrokenTextIsUnreadable)
{
    const char* cases[] = {
        "<A>&#x",
        "<A>&#",
        "<VORLA_CHORD_DOCUMENT duration=\"5\"><A>&#x",
        "<VORLA_CHORD_DOCUMENT duration=\"5\">",
        "<VORLA_CHORD_DOCUMENT duration=\"5\"></CHORD>",
        "not xml at all",
        "",
        // entities from a DTD: the classic way to ask for unbounded memory
        "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">]>"
        "<VORLA_CHORD_DOCUMENT duration=\"5\" title=\"&y;\"/>",
    };

    for (const auto* text : cases)
    {
        EXPECT_EQ (SafeXml::parse (juce::String::fromUTF8 (text)), nullptr) << text;
        EXPECT_EQ (DocumentFile::parse (juce::String::fromUTF8 (text), {}).outcome, DocumentFile::Outcome::unreadable) << text;
    }
}

TEST (SafeXml, ProcessingInstructionBeforeTextIsReadNotLoopedOn)
{
    const auto reading = DocumentFile::parse ("<VORLA_CHORD_DOCUMENT duration=\"5\"><?x?>y</VORLA_CHORD_DOCUMENT>", {});
    EXPECT_EQ (reading.outcome, DocumentFile::Outcome::ok);
    EXPECT_EQ (reading.document.duration, 5.0);
}

TEST (SafeXml, KeepsWhatJuceWritesAndReads)
{
    ChordDocument doc;
    doc.title = juce::String::fromUTF8 ("月亮代表我的心 & <\"friends\">");
    doc.artist = juce::String::fromUTF8 ("邓丽君\tline\nbreak");
    doc.duration = 42.5;
    doc.lyrics.add ({ 1.25, juce::String::fromUTF8 ("你问我爱你有多深") });
    ChordSpan span;
    span.start = 0.5;
    span.end = 2.0;
    span.label = "C/E";
    span.likelihood = -3.5;
    span.review = true;
    doc.chords.add (span);

    const auto reading = DocumentFile::parse (DocumentFile::text (doc), {});
    ASSERT_EQ (reading.outcome, DocumentFile::Outcome::ok);
    EXPECT_EQ (reading.document, doc);

    // Namespaced names, CDATA and text content come through as JUCE builds them.
    auto xml = SafeXml::parse ("<a:root xmlns:a=\"u\" a:x=\"1\"><b><![CDATA[<raw>]]></b> <c>t&amp;u</c></a:root>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "a:root");
    EXPECT_EQ (xml->getStringAttribute ("a:x"), "1");
    EXPECT_EQ (xml->getChildByName ("b")->getAllSubText(), "<raw>");
    EXPECT_EQ (xml->getChildByName ("c")->getAllSubText(), "t&u");
    EXPECT_EQ (xml->getNumChildElements(), 2);
}

TEST (SafeXml, ReadsTheSessionBlockAndRefusesDamagedOnes)
{
    juce::XmlElement state ("VORLA_CHORD_STATE");
    state.setAttribute ("bpm", 87.5);
    state.createNewChildElement ("VORLA_CHORD_DOCUMENT")->setAttribute ("title", juce::String::fromUTF8 ("歌"));
    const auto block = BinaryXml::of (state);

    auto back = SafeXml::fromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&state, false));

    // Cut anywhere, the block is unreadable or (cut in trailing bytes) whole; never more.
    for (size_t size = 0; size < block.getSize(); ++size)
        if (auto cut = SafeXml::fromBinary (block.getData(), (int) size))
            EXPECT_TRUE (cut->isEquivalentTo (&state, false)) << size;

    juce::MemoryBlock hostile;
    hostile.append (block.getData(), 4);
    const juce::String text ("<VORLA_CHORD_STATE><?x?>y</VORLA_CHORD_STATE>");
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8());
    hostile.append (&length, 4);
    hostile.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    auto parsed = SafeXml::fromBinary (hostile.getData(), (int) hostile.getSize());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "VORLA_CHORD_STATE");

    EXPECT_EQ (SafeXml::fromBinary (nullptr, 100), nullptr);
    EXPECT_EQ (SafeXml::fromBinary ("VC2!\xff\xff\xff\x7f<A>&#x", 14), nullptr);
}

// "~" in a user's path is a character, never a home folder.
TEST (UserPath, TakesNamesLiterally)
{
    const juce::File base ("/music/set");
    const struct { const char* path; const char* expected; } cases[] = {
        { "~song.wav",        "/music/set/~song.wav" },
        { "./~song.wav",      "/music/set/~song.wav" },
        { "~/song.wav",       "/music/set/~/song.wav" },
        { "../b/./c.wav",     "/music/b/c.wav" },
        { "/abs/~x/y.wav",    "/abs/~x/y.wav" },
        { "sub/",             "/music/set/sub" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UserPath::resolve (base, c.path).getFullPathName(), c.expected) << c.path;

    EXPECT_EQ (UserPath::child (base, "~take 2.vchord").getFullPathName(), "/music/set/~take 2.vchord");

    // An analysis file's relative source beside it, even one starting with "~".
    const auto reading = DocumentFile::parse ("<VORLA_CHORD_DOCUMENT duration=\"5\" source=\"~song-audio.wav\"/>", base);
    EXPECT_EQ (reading.document.source, "/music/set/~song-audio.wav");
}

TEST (SafeWrite, WritesAnyNameTheFolderCanHoldAndLeavesNoTemporaries)
{
    TempFolder temp;
    ChordDocument doc;
    doc.duration = 3.0;

    // 250 bytes: the longest names still fit, the temporary name is short.
    for (const auto& name : { juce::String ("~song.vchord"), juce::String::repeatedString ("a", 243) + ".vchord" })
    {
        const auto file = UserPath::child (temp.folder, name);
        ASSERT_TRUE (DocumentFile::write (doc, file)) << name;
        EXPECT_EQ (DocumentFile::read (file).document, doc);
        EXPECT_EQ (file.getFileName(), name);
    }
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST (SafeWrite, AFailedReplaceLeavesTheOldFile)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("keep.txt");
    ASSERT_TRUE (SafeWrite::replace (file, juce::String ("old")));

    // A target that is a non-empty folder cannot be replaced; a folder that
    // does not exist cannot be written into.
    const auto folder = temp.folder.getChildFile ("folder");
    folder.getChildFile ("inside").create();
    EXPECT_FALSE (SafeWrite::replace (folder, juce::String ("new")));
    EXPECT_TRUE (folder.getChildFile ("inside").existsAsFile());
    EXPECT_FALSE (SafeWrite::replace (temp.folder.getChildFile ("missing/x.txt"), juce::String ("new")));

    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".vorla-*"), 0);
}
