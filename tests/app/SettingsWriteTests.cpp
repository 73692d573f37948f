#include "app/AppSettings.h"
#include "engine/ChordProcessor.h"

#include "../TestFileSystem.h"
#include "../MessagePump.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <atomic>

namespace juce
{
    // The framework's own step of its message loop (modal loops are off in this build).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using TestFileSystem::TemporaryHome;
    using TestFileSystem::FileSizeLimit;

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock result;
        file.loadFileAsData (result);
        return result;
    }

    // A real session of a few songs: what the app stores under "session".
    juce::MemoryBlock sessionOfSongs (int songs)
    {
        juce::String xml ("<VORLA_CHORD_STATE><LIBRARY>");
        for (int i = 0; i < songs; ++i)
            xml << "<TRACK id=\"t" << i << "\"><VORLA_CHORD_DOCUMENT duration=\"100\" title=\"song " << i << "\"/></TRACK>";
        xml << "</LIBRARY></VORLA_CHORD_STATE>";

        ChordProcessor engine;
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        engine.setStateInformation (block.getData(), (int) block.getSize());
        juce::MemoryBlock result;
        engine.getStateInformation (result);
        return result;
    }

    std::vector<juce::File> leftovers (const juce::File& folder, const juce::File& keep)
    {
        std::vector<juce::File> result;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile() != keep)
                result.push_back (entry.getFile());
        return result;
    }

    // Whether a file was removed from `folder` since the watch began: a
    // write that fails removes the copy it staged there.
    struct RemovalWatch
    {
        explicit RemovalWatch (const juce::File& folder)
            : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
        {
            if (fd >= 0)
                ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_DELETE);
        }
        ~RemovalWatch() { if (fd >= 0) ::close (fd); }
        bool removed() const
        {
            alignas (inotify_event) char events[4096];
            return fd >= 0 && ::read (fd, events, sizeof (events)) > 0;
        }
        const int fd;
    };

    // A background write that cannot end until the test lets it: it says
    // when it has begun, so a test knows a write is running.
    struct HeldWrite
    {
        std::function<juce::MemoryBlock()> giving (const juce::MemoryBlock& block)
        {
            return [this, block]
            {
                begun.signal();
                release.wait (60000);
                return block;
            };
        }
        juce::WaitableEvent begun, release;
    };
}

// The settings file is written in exactly the form JUCE's PropertiesFile
// writes and reads, so older files and JUCE's reader keep working.
TEST (SettingsWrite, WritesJucesOwnFormBesideItsFile)
{
    TemporaryHome home;
    const auto session = sessionOfSongs (2);
    juce::XmlElement device ("DEVICESETUP");
    device.setAttribute ("deviceType", "JACK");

    const auto fill = [&] (juce::PropertiesFile& settings)
    {
        AppSettings::storeSession (settings, session);
        AppSettings::storeWindowSize (settings, 1500, 900);
        settings.setValue ("audioOutput", &device);
        settings.setValue ("odd", juce::String ("<not xml & \"quoted\""));
    };

    auto options = AppSettings::options();
    const auto file = options.getDefaultFile();
    {
        auto settings = AppSettings::open (options);
        fill (*settings);
        ASSERT_TRUE (AppSettings::save (*settings));
        EXPECT_FALSE (settings->needsToBeSaved());
    }

    // JUCE's own writer, for comparison, into another folder.
    options.folderName = ".config/juce-reference";
    {
        juce::PropertiesFile reference (options);
        fill (reference);
        ASSERT_TRUE (reference.save());
    }
    EXPECT_EQ (bytesOf (file), bytesOf (options.getDefaultFile()));
    EXPECT_TRUE (leftovers (file.getParentDirectory(), file).empty()) << "no temporary file stays behind";

    juce::PropertiesFile reread (AppSettings::options());
    juce::MemoryBlock decoded;
    ASSERT_TRUE (AppSettings::readSession (reread, decoded));
    EXPECT_EQ (decoded, session);
    EXPECT_EQ (AppSettings::windowSize (reread), juce::Point<int> (1500, 900));
    ASSERT_NE (reread.getXmlValue ("audioOutput"), nullptr);
    EXPECT_EQ (reread.getValue ("odd"), "<not xml & \"quoted\"");
}

// A full disk while the session is saved: the save reports failure, the
// previous file stays byte for byte, nothing half-written is left, and the
// change is still pending for the next try. Neither the delayed save nor the
// one when the settings are closed writes it any other way.
TEST (SettingsWrite, AFullDiskLeavesThePreviousFileWhole)
{
    TemporaryHome home;
    const auto file = AppSettings::options().getDefaultFile();

    auto settings = AppSettings::open (AppSettings::options());
    AppSettings::storeSession (*settings, sessionOfSongs (1));
    ASSERT_TRUE (AppSettings::save (*settings));
    const auto good = bytesOf (file);

    // Larger than what is left, but inside one buffer of JUCE's writer: the
    // write comes up short rather than failing outright.
    AppSettings::storeSession (*settings, sessionOfSongs (8));
    ASSERT_TRUE (settings->needsToBeSaved());
    {
        FileSizeLimit limit (good.getSize() + 200);
        EXPECT_FALSE (AppSettings::save (*settings));
        EXPECT_TRUE (settings->needsToBeSaved()) << "still to be written";
        settings.reset();
    }
    EXPECT_EQ (bytesOf (file), good);
    EXPECT_TRUE (leftovers (file.getParentDirectory(), file).empty());

    juce::PropertiesFile reread (AppSettings::options());
    juce::MemoryBlock decoded;
    ASSERT_TRUE (AppSettings::readSession (reread, decoded));
    ChordProcessor engine;
    engine.setStateInformation (decoded.getData(), (int) decoded.getSize());
    EXPECT_EQ (engine.library().size(), 1u) << "the last good session";
}

TEST (SettingsWrite, DelayedAndClosingSavesAreSafeToo)
{
    TemporaryHome home;
    auto options = AppSettings::options();
    options.millisecondsBeforeSaving = 50;
    const auto file = options.getDefaultFile();

    // A change is written by itself shortly after.
    auto settings = AppSettings::open (options);
    AppSettings::storeWindowSize (*settings, 1300, 900);
    EXPECT_TRUE (MessagePump::until ([&] { return ! settings->needsToBeSaved(); }));
    EXPECT_TRUE (file.loadFileAsString().contains ("val=\"1300\""));
    const auto good = bytesOf (file);

    // When the disk is full, the delayed save fails and leaves the file; so
    // does the last save when the settings are closed.
    {
        FileSizeLimit limit (good.getSize() + 50);
        const RemovalWatch folder (file.getParentDirectory());
        AppSettings::storeSession (*settings, sessionOfSongs (4));
        EXPECT_TRUE (MessagePump::until ([&] { return folder.removed(); })) << "the delayed save was tried";
        EXPECT_EQ (bytesOf (file), good);
        EXPECT_TRUE (settings->needsToBeSaved());
        settings.reset();
        EXPECT_EQ (bytesOf (file), good);
    }
    EXPECT_TRUE (leftovers (file.getParentDirectory(), file).empty());

    // With room, closing writes what changed.
    settings = AppSettings::open (options);
    AppSettings::storeWindowSize (*settings, 1400, 1000);
    settings.reset();
    EXPECT_TRUE (file.loadFileAsString().contains ("val=\"1400\""));
}

// JUCE's decoder takes the byte count in front of the text at its word: a
// negative or huge one would be gigabytes and a crash before the window opens.
TEST (SettingsWrite, SessionTextsWithAbsurdCountsAreRefused)
{
    TemporaryHome home;
    juce::PropertiesFile settings (AppSettings::options());
    juce::MemoryBlock result;

    for (const char* text : { "-1.AAAA", "-4294967295.AAAA", "4294967296.AAAA", "99999999999.AAAA", "4000.AAAA", "+4.AAAAAA", " 4.AAAAAA" })
    {
        settings.setValue ("session", juce::String (text));
        EXPECT_FALSE (AppSettings::readSession (settings, result)) << text;
        EXPECT_TRUE (result.isEmpty()) << text;
    }

    juce::MemoryBlock four ("abcd", 4);
    settings.setValue ("session", four.toBase64Encoding());
    ASSERT_TRUE (AppSettings::readSession (settings, result));
    EXPECT_EQ (result, four);
}

// The autosave's write on the settings file's own thread gives the file the
// save on the message thread gives. Saves handed over while one runs follow
// it, and one still waiting is replaced by the newer; a change made while a
// write runs is still to be written afterwards.
TEST (SettingsWrite, BackgroundSavesWriteWhatTheMessageThreadWrites)
{
    TemporaryHome home;
    const auto options = AppSettings::options();
    const auto file = options.getDefaultFile();
    const auto older = sessionOfSongs (2), session = sessionOfSongs (3);

    juce::MemoryBlock reference;
    {
        auto settings = AppSettings::open (options);
        AppSettings::storeWindowSize (*settings, 1500, 900);
        AppSettings::storeSession (*settings, session);
        ASSERT_TRUE (AppSettings::save (*settings));
        reference = bytesOf (file);
    }
    file.deleteFile();

    auto settings = AppSettings::open (options);
    AppSettings::storeWindowSize (*settings, 1500, 900);
    std::atomic<int> replacedRuns { 0 };
    int failures = 0;
    const auto failed = [&failures] { ++failures; };
    HeldWrite running;
    EXPECT_TRUE (AppSettings::saveSessionInBackground (*settings, running.giving (older), failed));
    ASSERT_TRUE (running.begun.wait (60000));
    EXPECT_TRUE (AppSettings::saveSessionInBackground (*settings, [&] { ++replacedRuns; return older; }, failed));
    EXPECT_TRUE (AppSettings::saveSessionInBackground (*settings, [&] { return session; }, failed));
    running.release.signal();
    AppSettings::finishBackgroundSaves (*settings);

    EXPECT_EQ (bytesOf (file), reference);
    EXPECT_EQ (replacedRuns.load(), 0) << "a save waiting behind another is replaced by the newer one";
    EXPECT_EQ (failures, 0);
    EXPECT_FALSE (settings->needsToBeSaved());
    EXPECT_EQ (settings->getValue ("session"), session.toBase64Encoding()) << "the settings hold what the file holds";
    EXPECT_TRUE (leftovers (file.getParentDirectory(), file).empty());

    HeldWrite later;
    EXPECT_TRUE (AppSettings::saveSessionInBackground (*settings, later.giving (older), failed));
    ASSERT_TRUE (later.begun.wait (60000));
    AppSettings::storeWindowSize (*settings, 1600, 1000);
    later.release.signal();
    AppSettings::finishBackgroundSaves (*settings);
    EXPECT_TRUE (settings->needsToBeSaved()) << "the window size came after the copy the thread wrote";
    EXPECT_FALSE (file.loadFileAsString().contains ("val=\"1600\""));
    ASSERT_TRUE (AppSettings::save (*settings));
    juce::PropertiesFile reread (options);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (AppSettings::readSession (reread, decoded));
    EXPECT_EQ (decoded, older);
    EXPECT_EQ (AppSettings::windowSize (reread), juce::Point<int> (1600, 1000));
}

// Quitting while the autosave is still writing: the exit's save waits for it
// and its own session is the one left in the file; closing the settings with
// a write in flight lets it finish.
TEST (SettingsWrite, ASaveInFlightAtExitNeverOvertakesTheExitSave)
{
    TemporaryHome home;
    const auto options = AppSettings::options();
    const auto older = sessionOfSongs (2), newest = sessionOfSongs (4);
    const auto storedSession = [&options]
    {
        juce::PropertiesFile reread (options);
        juce::MemoryBlock decoded;
        EXPECT_TRUE (AppSettings::readSession (reread, decoded));
        return decoded;
    };

    // The write is held up in the making of its block; should a busy
    // machine let it finish before the exit began all the same, there was
    // no write in flight to overtake, and the exit is made again.
    bool inFlight = false;
    for (int attempt = 0; attempt < 5 && ! inFlight; ++attempt)
    {
        // Declared before the settings, which wait for the write when they
        // close: the write still touches these until then.
        juce::WaitableEvent begun;
        std::atomic<bool> made { false };
        auto settings = AppSettings::open (options);
        AppSettings::saveSessionInBackground (*settings, [&] { begun.signal(); juce::Thread::sleep (300); made = true; return older; }, {});
        ASSERT_TRUE (begun.wait (60000));
        // The exit, as the app runs it, while the write is still running.
        inFlight = ! made;
        AppSettings::storeSession (*settings, newest);
        AppSettings::storeWindowSize (*settings, 1300, 900);
        EXPECT_TRUE (AppSettings::save (*settings));
    }
    ASSERT_TRUE (inFlight) << "the write was never still running when the exit began";
    EXPECT_EQ (storedSession(), newest);

    inFlight = false;
    for (int attempt = 0; attempt < 5 && ! inFlight; ++attempt)
    {
        // Declared before the settings, which wait for the write when they
        // close: the write still touches these until then.
        juce::WaitableEvent begun;
        std::atomic<bool> made { false };
        auto settings = AppSettings::open (options);
        AppSettings::saveSessionInBackground (*settings, [&] { begun.signal(); juce::Thread::sleep (300); made = true; return older; }, {});
        ASSERT_TRUE (begun.wait (60000));
        inFlight = ! made;   // the settings close now, with the write running
    }
    ASSERT_TRUE (inFlight) << "the write was never still running when the settings closed";
    EXPECT_EQ (storedSession(), older);
    EXPECT_TRUE (leftovers (options.getDefaultFile().getParentDirectory(), options.getDefaultFile()).empty());
}

// The engine's autosave through the writer thread on a full disk: the save
// is accepted, the write fails later and the engine is told, so it saves
// again after the interval; until a write succeeds the save reports failure,
// and once the disk has room the file gets the session.
TEST (SettingsWrite, AFailedBackgroundWriteIsSavedAgain)
{
    TemporaryHome home;
    const auto options = AppSettings::options();
    const auto file = options.getDefaultFile();
    auto settings = AppSettings::open (options);

    ChordProcessor engine;
    const auto session = sessionOfSongs (3);
    engine.setStateInformation (session.getData(), (int) session.getSize());

    std::vector<bool> results;
    engine.onSaveSession = [&]
    {
        results.push_back (AppSettings::saveSessionInBackground (*settings, engine));
        return results.back();
    };
    // The autosave's clock, stepped past its interval for each tick.
    double now = 50000.0;
    engine.autosaveClock = [&now] { return now; };
    const auto tickAfterInterval = [&]
    {
        now += 1300.0;
        engine.service();
    };

    {
        FileSizeLimit limit (100);
        engine.service();
        ASSERT_EQ (results, std::vector<bool> ({ true })) << "nothing had failed yet";
        AppSettings::finishBackgroundSaves (*settings);
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (leftovers (file.getParentDirectory(), file).empty());

        tickAfterInterval();
        ASSERT_EQ (results, std::vector<bool> ({ true, false })) << "saved again, and the last write had failed";
        AppSettings::finishBackgroundSaves (*settings);
        EXPECT_FALSE (file.exists());
    }

    tickAfterInterval();
    ASSERT_EQ (results, std::vector<bool> ({ true, false, false }));
    AppSettings::finishBackgroundSaves (*settings);
    {
        juce::PropertiesFile reread (options);
        juce::MemoryBlock decoded, expected;
        ASSERT_TRUE (AppSettings::readSession (reread, decoded));
        engine.getStateInformation (expected);
        EXPECT_EQ (decoded, expected);
    }

    tickAfterInterval();
    ASSERT_EQ (results, std::vector<bool> ({ true, false, false, true }));
    AppSettings::finishBackgroundSaves (*settings);
    tickAfterInterval();
    EXPECT_EQ (results.size(), 4u) << "counted as saved: nothing more to do";
    engine.onSaveSession = nullptr;
}

// A verification run reads the user's settings and leaves the file exactly
// as it was, even when its text is not in JUCE's own layout or not XML.
TEST (SettingsWrite, ReadOnlySettingsNeverTouchTheFile)
{
    TemporaryHome home;
    const auto options = AppSettings::options();
    const auto file = options.getDefaultFile();
    file.getParentDirectory().createDirectory();

    const char* texts[] = {
        "<PROPERTIES><VALUE name=\"windowWidth\" val=\"1300\"/>\n<VALUE name=\"audioOutput\"><DEVICESETUP deviceType=\"JACK\"/></VALUE></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"windowWidth\" val=\"13",
    };
    for (const char* text : texts)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        const auto before = bytesOf (file);
        {
            auto settings = AppSettings::readOnly (options);
            if (text == texts[0])
            {
                EXPECT_EQ (settings->getIntValue ("windowWidth"), 1300);
                EXPECT_TRUE (settings->getValue ("audioOutput").contains ("deviceType=\"JACK\""));
            }
            settings->setValue ("windowWidth", 900);
            EXPECT_FALSE (AppSettings::save (*settings));
        }
        EXPECT_TRUE (bytesOf (file) == before) << text;
        EXPECT_FALSE (file.withFileExtension ("settings.damaged").exists());
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}
