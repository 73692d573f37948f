#include "document/DocumentFile.h"
#include "document/SafeWrite.h"
#include "document/SafeXml.h"
#include "document/UserPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "../TestFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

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

//==============================================================================
// A killed writer leaves its temporary behind; the next run's sweep removes
// it, and only it: a temporary whose lock a live process holds stays, and so
// does everything not named as ours or not a plain file.
TEST (SafeWrite, SweepRemovesOnlyTemporariesNoOneHolds)
{
    TempFolder temp;
    const auto folder = temp.folder.getFullPathName().toStdString();
    const auto at = [&] (const std::string& name) { return folder + "/" + name; };
    const auto exists = [] (const std::string& path) { struct stat s {}; return ::lstat (path.c_str(), &s) == 0; };

    const auto outside = temp.folder.getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("kept"));
    const std::string stale = ".vorla-a1B2c3.tmp", held = ".vorla-Zz9900.tmp";
    for (const auto& name : { stale, held })
        ASSERT_TRUE (juce::File (at (name)).replaceWithText ("partial"));
    std::optional<TestFileSystem::LockHolder> holder;
    holder.emplace (at (held));
    ASSERT_TRUE (holder->holding);

    // Near misses of the name, and our name on what is not a plain file.
    const char* notOurs[] = { ".vorla-a1B2c.tmp", ".vorla-a1B2c34.tmp", ".vorla-a1B2-3.tmp", "vorla-a1B2c3.tmp",
                              ".vorla-a1B2c3.tmpx", ".vorla-a1B2c3.TMP", ".vorla-0badf00d.old", ".Vorla-a1B2c3.tmp" };
    for (const auto* name : notOurs)
        ASSERT_TRUE (juce::File (at (name)).replaceWithText ("someone's"));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), at (".vorla-link00.tmp").c_str()), 0);
    ASSERT_EQ (::mkdir (at (".vorla-fold00.tmp").c_str(), 0700), 0);
    ASSERT_TRUE (juce::File (at (".vorla-fold00.tmp/inside")).replaceWithText ("x"));
    ASSERT_EQ (::mkfifo (at (".vorla-fifo00.tmp").c_str(), 0600), 0);

    EXPECT_EQ (SafeWrite::sweep (folder), 1);
    EXPECT_FALSE (exists (at (stale)));
    EXPECT_TRUE (exists (at (held))) << "a live process holds it";
    for (const auto* name : notOurs)
        EXPECT_TRUE (exists (at (name))) << name;
    for (const auto* name : { ".vorla-link00.tmp", ".vorla-fold00.tmp/inside", ".vorla-fifo00.tmp" })
        EXPECT_TRUE (exists (at (name))) << name;
    EXPECT_EQ (outside.loadFileAsString(), "kept");

    // Once its holder is gone, the temporary is stale like any other.
    holder.reset();
    EXPECT_EQ (SafeWrite::sweep (folder), 1);
    EXPECT_FALSE (exists (at (held)));
    EXPECT_EQ (SafeWrite::sweep (folder + "/missing"), 0);
}

// A staged file is its writer's until put in place or dropped: a sweep
// meanwhile (here or by another run) leaves it.
TEST (SafeWrite, AStagedTemporaryIsHeldUntilItIsPutInPlaceOrDropped)
{
    TempFolder temp;
    const auto folder = temp.folder.getFullPathName().toStdString();
    const auto target = folder + "/song.lab";

    auto staged = SafeWrite::stage (target, "0.0\t1.0\tC\n", 10);
    ASSERT_TRUE (staged.made());
    EXPECT_TRUE (SafeWrite::isTemporaryName (juce::File (staged.path()).getFileName().toRawUTF8())) << staged.path();
    EXPECT_EQ (SafeWrite::sweep (folder), 0);
    ASSERT_TRUE (juce::File (staged.path()).existsAsFile());
    ASSERT_TRUE (staged.putInPlace (target));
    EXPECT_EQ (juce::File (target).loadFileAsString(), "0.0\t1.0\tC\n");

    const auto dropped = [&]
    {
        auto other = SafeWrite::stage (target, "new", 3);
        EXPECT_TRUE (other.made());
        EXPECT_EQ (SafeWrite::sweep (folder), 0);
        return other.path();
    }();
    EXPECT_FALSE (juce::File (dropped).exists());
    EXPECT_EQ (juce::File (target).loadFileAsString(), "0.0\t1.0\tC\n");
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".vorla-*"), 0);
}

// The one moment a new temporary is not locked yet: another run's sweep may
// take it there, removing it at once or while the writer waits for the lock.
// The writer notices and stages again under a new name; nothing is lost.
TEST (SafeWrite, ATemporarySweptBeforeItsLockIsMadeAgain)
{
    TempFolder temp;
    const auto folder = temp.folder.getFullPathName().toStdString();
    const auto target = folder + "/song.json";

    std::thread sweeper;
    const struct { const char* what; std::function<void (const std::string&)> strike; } cases[] = {
        { "swept before the writer asks for the lock",
          [&] (const std::string&) { EXPECT_EQ (SafeWrite::sweep (folder), 1); } },
        { "the sweeper holds the lock when the writer asks for it",
          [&] (const std::string& path)
          {
              const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
              ASSERT_GE (fd, 0);
              ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
              sweeper = std::thread ([fd, path] { ::unlink (path.c_str()); ::close (fd); });
          } },
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> made;
        auto staged = SafeWrite::stage (target, "{}", 2, [&] (const std::string& path)
        {
            made.push_back (path);
            if (made.size() == 1)
                c.strike (path);
        });
        if (sweeper.joinable())
            sweeper.join();

        ASSERT_TRUE (staged.made()) << c.what;
        ASSERT_EQ (made.size(), 2u) << c.what;
        EXPECT_EQ (staged.path(), made[1]) << c.what;
        EXPECT_FALSE (juce::File (made[0]).exists()) << c.what;
        EXPECT_EQ (SafeWrite::sweep (folder), 0) << c.what << ": the second one is held";
        ASSERT_TRUE (staged.putInPlace (target)) << c.what;
        EXPECT_EQ (juce::File (target).loadFileAsString(), "{}") << c.what;
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".vorla-*"), 0) << c.what;
    }
}
