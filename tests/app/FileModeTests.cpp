/*
 * Runs each of the app's ways of saving a file against real files and checks the permission bits,
 * owner and contents left on disk. A table pairs a function that says where a save lands with one
 * that performs it, so the mode and ownership tests loop over the same writers. Those tests set up
 * a file, save over it and read its metadata back. The last test writes from many threads at once
 * into one folder and looks for failed saves and leftover temporary files.
 */
#include "app/AppSettings.h"
#include "chart/ChordChart.h"
#include "document/DocumentFile.h"
#include "document/MidiExport.h"
#include "document/SafeWrite.h"
#include "engine/ChordProcessor.h"

#include "../TestFileSystem.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
    using TestFileSystem::TemporaryHome;

    // Gives the writers chords, a title and a lyric with non-ASCII text. The four chords cover 0
    // to 12 s, inside the 12.5 s duration.
    ChordDocument song()
    {
        ChordDocument doc;
        doc.source = "/music/a.wav";
        doc.duration = 12.5;
        doc.title = juce::String::fromUTF8 ("晴天");
        doc.lyrics.add ({ 1.25, juce::String::fromUTF8 ("故事的小黄花") });
        for (const auto* label : { "C", "Am", "F", "G" })
        {
            ChordSpan span;
            // The size is read before the chord is added, so the spans join without gaps: the
            // third chord sees a size of 2 and runs from 6.0 to 9.0.
            span.start = doc.chords.size() * 3.0;
            span.end = span.start + 3.0;
            span.label = label;
            doc.chords.add (span);
        }
        return doc;
    }

    // Uses EXPECT because ASSERT cannot return from a function that has a result. If stat fails,
    // the test is marked failed and the caller gets the zeroed struct.
    struct stat statOf (const juce::File& file)
    {
        struct stat info {};
        EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
        return info;
    }

    // umask() sets the new mask and returns the previous one, so a single call does both. The mask
    // belongs to the whole process, so the destructor must put it back before the next case runs.
    struct Umask
    {
        explicit Umask (mode_t mask) : old (::umask (mask)) {}
        ~Umask() { ::umask (old); }
        mode_t old;
    };

    // Every kind of save the app makes of a user's file. Each writes the
    // file it returns (the name is the writer's own where it picks it).
    struct Save
    {
        const char* name;
        // Called before write to learn the path. The settings and draft entries ignore the folder
        // and ask the app for its own location.
        std::function<juce::File (const juce::File& folder)> target;
        std::function<bool (const juce::File& file)> write;
    };

    std::vector<Save> everyKindOfSave()
    {
        // The inner lambda keeps only the pointer to the name, which stays valid because the
        // callers pass string literals.
        const auto beside = [] (const char* name) { return [name] (const juce::File& folder) { return folder.getChildFile (name); }; };
        return {
            { "analysis file", beside ("song.vchord"), [] (const juce::File& f) { return DocumentFile::write (song(), f); } },
            { "chart PDF", beside ("song.pdf"), [] (const juce::File& f) { juce::String error; return ChordChart::writePdf (song(), f, 0, error); } },
            { "MIDI", beside ("song.mid"), [] (const juce::File& f) { return MidiExport::write (song(), 100.0, {}, f); } },
            { "safe write of text (ChordPro, .lab, JSON)", beside ("song.cho"), [] (const juce::File& f) { return SafeWrite::replace (f, juce::String ("{title: a}\n")); } },
            { "settings file",
              [] (const juce::File&) { return AppSettings::options().getDefaultFile(); },
              [] (const juce::File&)
              {
                  static int width = 1200; // a new value each time, or there is nothing to save
                  auto settings = AppSettings::open (AppSettings::options());
                  AppSettings::storeWindowSize (*settings, ++width, 900);
                  return AppSettings::save (*settings);
              } },
            { "lyric draft",
              [] (const juce::File&)
              {
                  ChordProcessor p;
                  p.replace (song(), false);
                  return p.lyricDraftFile();
              },
              [] (const juce::File&)
              {
                  ChordProcessor p;
                  p.replace (song(), false);
                  return p.saveLyricDraft();
              } },
        };
    }
}

// A user who keeps a file private (0600) or shared with a group (0640)
// keeps it so after the app saves over it; a new file gets what the umask
// gives, as any program's does.
TEST (FileModes, EverySaveKeepsTheModeOfTheFileItReplaces)
{
    TemporaryHome home;
    const auto folder = home.folder.getChildFile ("songs");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& save : everyKindOfSave())
    {
        SCOPED_TRACE (save.name);
        const auto file = save.target (folder);
        file.deleteFile();

        // A new file should get 0666 without the masked bits: 077 gives 0600, 027 gives 0640 and
        // 022 gives 0644.
        for (const mode_t mask : { 077, 027, 022 })
        {
            // Without this, the second and third rounds would replace a file and keep its mode
            // instead of creating one.
            file.deleteFile();
            {
                const Umask umask (mask);
                ASSERT_TRUE (save.write (file));
            }
            // 07777 drops the file type bits from st_mode and keeps the permission and special
            // bits.
            EXPECT_EQ (statOf (file).st_mode & 07777, 0666 & ~mask) << "a new file under umask " << std::oct << mask;
        }

        // Under umask 022 a new file would be 0644, which is none of these modes, so a match shows
        // that the mode was carried over. 0660 also has a group write bit that this umask would
        // take away.
        for (const mode_t mode : { 0600, 0640, 0604, 0660 })
        {
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
            const Umask umask (022);
            ASSERT_TRUE (save.write (file));
            EXPECT_EQ (statOf (file).st_mode & 07777, mode) << "replacing a file of mode " << std::oct << mode;
        }
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".vorla-*"), 0);
    }
}

// Root (or a helper run as root) saving a user's file leaves it the user's.
TEST (FileModes, ASaveByAnotherUserWhoMayKeepsTheOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";

    const auto* nobody = ::getpwnam ("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;

    TemporaryHome home;
    const auto folder = home.folder.getChildFile ("songs");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& save : everyKindOfSave())
    {
        SCOPED_TRACE (save.name);
        const auto file = save.target (folder);
        // The first save only creates the file. It is then given to the other user, and the second
        // save is the one under test.
        ASSERT_TRUE (save.write (file));
        ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), uid, gid), 0);
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);

        ASSERT_TRUE (save.write (file));
        const auto info = statOf (file);
        EXPECT_EQ (info.st_uid, uid);
        EXPECT_EQ (info.st_gid, gid);
        EXPECT_EQ (info.st_mode & 07777, 0600u);
    }
}

// The command line's jobs and the settings writer save at the same time;
// their temporary names never collide, so no save fails for another's.
TEST (FileModes, SavesFromManyThreadsAtOnceAllSucceed)
{
    TemporaryHome home;
    constexpr int threads = 8, writes = 100;
    // One counter per thread, so no lock is needed. They are read only after the joins.
    std::vector<int> failures (threads, 0);
    std::vector<std::thread> workers;
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the joined threads.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            // Each thread has its own target but shares the folder, where the temporary files are
            // counted at the end.
            const auto file = home.folder.getChildFile ("out-" + juce::String (t) + ".txt");
            for (int i = 0; i < writes; ++i)
                if (! SafeWrite::replace (file, juce::String (t) + ":" + juce::String (i)))
                    ++failures[(size_t) t];
        });
    for (auto& worker : workers)
        worker.join();

    for (int t = 0; t < threads; ++t)
    {
        EXPECT_EQ (failures[(size_t) t], 0) << t;
        // The last write must be what remains, for example "3:99" for thread 3.
        EXPECT_EQ (home.folder.getChildFile ("out-" + juce::String (t) + ".txt").loadFileAsString(),
                   juce::String (t) + ":" + juce::String (writes - 1));
    }
    EXPECT_EQ (home.folder.getNumberOfChildFiles (juce::File::findFiles, ".vorla-*"), 0);
}
