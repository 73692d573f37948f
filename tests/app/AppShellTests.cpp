#include "app/AppSettings.h"
#include "app/InstanceChannel.h"
#include "editor/PlatformFonts.h"
#include "engine/ChordProcessor.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <mutex>

namespace
{
    // Points HOME (and the runtime folder) at a fresh folder for one test, so
    // nothing touches the real user's settings or a running app's socket.
    struct TemporaryHome
    {
        TemporaryHome()
        {
            folder = juce::File::createTempFile ("vorla-home");
            folder.createDirectory();
            oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            oldRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_RUNTIME_DIR", folder.getChildFile ("run").getFullPathName().toRawUTF8(), 1);
            folder.getChildFile ("run").createDirectory();
        }

        ~TemporaryHome()
        {
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
            if (oldRuntime.isEmpty())
                ::unsetenv ("XDG_RUNTIME_DIR");
            else
                ::setenv ("XDG_RUNTIME_DIR", oldRuntime.toRawUTF8(), 1);
            // Not deleteRecursively: JUCE takes a socket for a folder and
            // would leave the tree behind.
            std::filesystem::remove_all (folder.getFullPathName().toStdString());
        }

        juce::File folder;
        juce::String oldHome, oldRuntime;
    };
}

TEST (AppSettings, FileLivesInConfigVorlaAndRoundTripsEverything)
{
    TemporaryHome home;

    juce::MemoryBlock session;
    {
        ChordProcessor engine;
        engine.setParameterValue ("bpm", 87.5f);
        engine.getStateInformation (session);
    }

    {
        juce::PropertiesFile settings (AppSettings::options());
        EXPECT_EQ (settings.getFile(), home.folder.getChildFile (".config/VORLA/VORLA Chord.settings"));
        EXPECT_EQ (AppSettings::windowSize (settings), juce::Point<int> (1000, 800));

        AppSettings::storeSession (settings, session);
        AppSettings::storeWindowSize (settings, 1500, 900);
        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("deviceType", "JACK");
        settings.setValue ("audioOutput", &device);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    juce::PropertiesFile reread (AppSettings::options());
    EXPECT_EQ (AppSettings::windowSize (reread), juce::Point<int> (1500, 900));
    auto device = reread.getXmlValue ("audioOutput");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getStringAttribute ("deviceType"), "JACK");

    // JUCE's own base64 form: byte count, a dot, then its alphabet.
    const auto text = reread.getValue ("session");
    EXPECT_TRUE (text.startsWith (juce::String ((int) session.getSize()) + "."));

    juce::MemoryBlock decoded;
    ASSERT_TRUE (AppSettings::readSession (reread, decoded));
    EXPECT_EQ (decoded, session);

    ChordProcessor restored;
    restored.setStateInformation (decoded.getData(), (int) decoded.getSize());
    EXPECT_FLOAT_EQ (restored.parameterValue ("bpm"), 87.5f);
}

TEST (AppSettings, UndecodableOrEmptySessionRestoresNothing)
{
    TemporaryHome home;
    juce::PropertiesFile settings (AppSettings::options());
    juce::MemoryBlock result;

    EXPECT_FALSE (AppSettings::readSession (settings, result)) << "missing";

    // JUCE's decoder decides what decodes; RFC 4648 text does not.
    for (const char* text : { "", "0.", "garbage without a count", "aGVsbG8=" })
    {
        result.reset();
        settings.setValue ("session", juce::String (text));
        EXPECT_FALSE (AppSettings::readSession (settings, result)) << text;
        EXPECT_TRUE (result.isEmpty()) << text;
    }
}

// Settings files JUCE's parser would hang on or read past the end of are
// read safely; one that is not XML at all is kept aside and the app starts
// with defaults.
TEST (AppSettings, DamagedSettingsFilesNeverReachJucesParser)
{
    TemporaryHome home;
    const auto file = AppSettings::options().getDefaultFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"windowWidth\" val=\"1300\"/><?x?>y</PROPERTIES>");
    {
        auto settings = AppSettings::open (AppSettings::options());
        EXPECT_EQ (AppSettings::windowSize (*settings).x, 1300);
    }

    file.replaceWithText ("<PROPERTIES><VALUE name=\"windowWidth\" val=\"1300\"/>&#x");
    {
        auto settings = AppSettings::open (AppSettings::options());
        EXPECT_EQ (AppSettings::windowSize (*settings).x, 1000);
        EXPECT_FALSE (file.existsAsFile());
        EXPECT_TRUE (file.getSiblingFile (file.getFileName() + ".damaged").existsAsFile());
        AppSettings::storeWindowSize (*settings, 1200, 900);
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    // What JUCE writes is left exactly as it is.
    const auto written = file.loadFileAsString();
    auto settings = AppSettings::open (AppSettings::options());
    EXPECT_EQ (AppSettings::windowSize (*settings).x, 1200);
    EXPECT_EQ (file.loadFileAsString(), written);
}

// Each damaged settings file is kept under a name of its own: a second
// damaged file (or a third) never replaces the copy of the first. The caller
// learns the copy's name so the window can say where it went.
TEST (AppSettings, EveryDamagedSettingsFileIsKeptUnderItsOwnName)
{
    TemporaryHome home;
    const auto file = AppSettings::options().getDefaultFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    const juce::String expected[] = { "VORLA Chord.settings.damaged", "VORLA Chord.settings.damaged-2", "VORLA Chord.settings.damaged-3" };
    for (int i = 0; i < 3; ++i)
    {
        file.replaceWithText ("<PROPERTIES>&#x damaged " + juce::String (i));
        juce::File copy;
        auto settings = AppSettings::open (AppSettings::options(), &copy);
        EXPECT_EQ (copy, file.getSiblingFile (expected[i]));
        EXPECT_FALSE (file.existsAsFile());
        EXPECT_EQ (AppSettings::windowSize (*settings).x, 1000);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (file.getSiblingFile (expected[i]).loadFileAsString(), "<PROPERTIES>&#x damaged " + juce::String (i));

    // A sound file (the one the last start wrote) sets nothing aside.
    file.replaceWithText ("<PROPERTIES><VALUE name=\"windowWidth\" val=\"1300\"/></PROPERTIES>");
    juce::File copy;
    auto settings = AppSettings::open (AppSettings::options(), &copy);
    EXPECT_EQ (copy, juce::File());
    EXPECT_EQ (AppSettings::windowSize (*settings).x, 1300);
    EXPECT_FALSE (file.getSiblingFile ("VORLA Chord.settings.damaged-4").exists());
}

TEST (InstanceChannel, HandsTheCommandLineToTheListenerAndResolvesRelativePaths)
{
    TemporaryHome home;
    EXPECT_FALSE (InstanceChannel::handOff ("nobody listens")) << "no instance: the launch must carry on itself";

    std::mutex mutex;
    std::condition_variable cv;
    juce::StringArray received;

    InstanceChannel channel;
    ASSERT_TRUE (channel.listen ([&] (const juce::String& line)
    {
        std::lock_guard<std::mutex> lock (mutex);
        received.add (line);
        cv.notify_all();
    }));

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    EXPECT_TRUE (InstanceChannel::handOff ("\"/music/my song.wav\""));
    EXPECT_TRUE (InstanceChannel::handOff ("relative/take 2.flac"));
    EXPECT_TRUE (InstanceChannel::handOff (""));
    EXPECT_TRUE (InstanceChannel::handOff ("~take.wav"));

    std::unique_lock<std::mutex> lock (mutex);
    ASSERT_TRUE (cv.wait_for (lock, std::chrono::seconds (30), [&] { return received.size() == 4; }));
    EXPECT_EQ (received[0], "\"/music/my song.wav\"");
    EXPECT_EQ (received[1].unquoted(), cwd.getChildFile ("relative/take 2.flac").getFullPathName());
    EXPECT_EQ (received[2], "");
    EXPECT_EQ (received[3].unquoted(), cwd.getFullPathName() + "/~take.wav") << "a name, not a home folder";

    // Only the owner may reach the socket.
    const auto socketPath = InstanceChannel::socketFile().getFullPathName();
    EXPECT_EQ (juce::File (socketPath).getParentDirectory().getFullPathName(), socketPath.upToLastOccurrenceOf ("/", false, false));
    struct stat info {};
    ASSERT_EQ (::stat (socketPath.toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 077, 0u);
    ASSERT_EQ (::stat (InstanceChannel::socketFile().getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 077, 0u);
}

TEST (InstanceChannel, AStaleSocketFromACrashedInstanceIsReplaced)
{
    TemporaryHome home;
    const auto file = InstanceChannel::socketFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // A bound socket whose owner went away: the file stays, nobody accepts.
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy (address.sun_path, file.getFullPathName().toRawUTF8());
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }
    ASSERT_TRUE (file.exists());
    EXPECT_FALSE (InstanceChannel::handOff ("x"));

    std::atomic<int> calls { 0 };
    InstanceChannel channel;
    ASSERT_TRUE (channel.listen ([&] (const juce::String&) { ++calls; }));
    EXPECT_TRUE (InstanceChannel::handOff ("x"));

    // A second listener must not steal the socket from a live one.
    InstanceChannel second;
    EXPECT_FALSE (second.listen ([] (const juce::String&) {}));
    EXPECT_TRUE (InstanceChannel::handOff ("y"));
    EXPECT_EQ (calls.load(), 2);
}

TEST (InstanceChannel, ALaunchRacingAStartingInstanceWaitsAndHandsOver)
{
    TemporaryHome home;

    // The child is the second launch; it starts once the first instance has
    // claimed the user's slot, and the first begins to listen only after the
    // child found the slot taken: its try at the claim file ends with the
    // file closed again, which inotify reports. The child is forked before
    // the claim, which it would otherwise inherit.
    int go[2];
    ASSERT_EQ (::pipe (go), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (go[1]);
        char byte = 0;
        if (::read (go[0], &byte, 1) != 1)
            ::_exit (2);
        const bool becameFirst = InstanceChannel::claimOrHandOff ("/music/second.wav", 60000);
        ::_exit (becameFirst ? 1 : 0);
    }
    ::close (go[0]);

    ASSERT_TRUE (InstanceChannel::claimOrHandOff ("first", 1000));
    const auto claimFile = InstanceChannel::socketFile().getParentDirectory().getChildFile ("instance.lock");
    const int events = ::inotify_init1 (IN_CLOEXEC);
    ASSERT_GE (events, 0);
    ASSERT_GE (::inotify_add_watch (events, claimFile.getFullPathName().toRawUTF8(), IN_CLOSE), 0);
    ASSERT_EQ (::write (go[1], "g", 1), 1);
    ::close (go[1]);
    pollfd tried { events, POLLIN, 0 };
    const auto childTried = ::poll (&tried, 1, 60000);
    ::close (events);
    ASSERT_EQ (childTried, 1) << "the second launch never tried to claim the slot";

    std::mutex mutex;
    std::condition_variable cv;
    juce::String received;
    InstanceChannel channel;
    ASSERT_TRUE (channel.listen ([&] (const juce::String& line)
    {
        std::lock_guard<std::mutex> lock (mutex);
        received = line;
        cv.notify_all();
    }));

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the second launch must hand over, not run";
    std::unique_lock<std::mutex> lock (mutex);
    EXPECT_TRUE (cv.wait_for (lock, std::chrono::seconds (30), [&] { return received.isNotEmpty(); }));
    EXPECT_EQ (received, "/music/second.wav");
}

namespace
{
    uid_t otherUser()
    {
        const auto* nobody = ::getpwnam ("nobody");
        return nobody != nullptr ? nobody->pw_uid : 65534;
    }

    // Someone else's listener at the hand-off's address: a process running
    // as `uid` that makes the folder if asked, binds `bindPath`, answers every
    // connection the way a running instance does and, when the test is done
    // with it, reports how many bytes it was sent.
    struct Squatter
    {
        Squatter (uid_t uid, const std::string& folder, mode_t folderMode, const std::string& bindPath)
        {
            int ready[2], done[2], report[2];
            if (::pipe (ready) != 0 || ::pipe (done) != 0 || ::pipe (report) != 0)
                return;
            pid = ::fork();
            if (pid == 0)
            {
                ::close (ready[0]);
                ::close (done[1]);
                ::close (report[0]);
                if (uid != ::getuid())
                {
                    const gid_t gid = uid;
                    if (::setgroups (0, nullptr) != 0 || ::setgid (gid) != 0 || ::setuid (uid) != 0)
                        ::_exit (3);
                }
                if (! folder.empty() && (::mkdir (folder.c_str(), 0700) != 0 || ::chmod (folder.c_str(), folderMode) != 0))
                    ::_exit (4);
                const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                std::strcpy (address.sun_path, bindPath.c_str());
                if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 8) != 0)
                    ::_exit (5);
                ::chmod (bindPath.c_str(), 0777);
                if (::write (ready[1], "r", 1) != 1)
                    ::_exit (6);

                long received = 0;
                for (;;)
                {
                    pollfd p[2] { { fd, POLLIN, 0 }, { done[0], POLLIN, 0 } };
                    ::poll (p, 2, -1);
                    if (p[1].revents != 0)
                        break;
                    const int client = ::accept (fd, nullptr, nullptr);
                    if (client < 0)
                        continue;
                    char buffer[4096];
                    for (ssize_t n; (n = ::recv (client, buffer, sizeof (buffer), 0)) > 0;)
                        received += n;
                    ::send (client, "k", 1, MSG_NOSIGNAL);
                    ::close (client);
                }
                ::_exit (::write (report[1], &received, sizeof (received)) == sizeof (received) ? 0 : 7);
            }
            ::close (ready[1]);
            ::close (done[0]);
            ::close (report[1]);
            char r = 0;
            listening = pid > 0 && ::read (ready[0], &r, 1) == 1;
            ::close (ready[0]);
            doneFd = done[1];
            reportFd = report[0];
        }

        // Ends the listener; what it was sent, or -1 when it failed.
        long bytesReceived()
        {
            ::close (doneFd);
            long received = -1;
            if (::read (reportFd, &received, sizeof (received)) != sizeof (received))
                received = -1;
            ::close (reportFd);
            ::waitpid (pid, nullptr, 0);
            return received;
        }

        int exitStatus()
        {
            int status = 0;
            return ::waitpid (pid, &status, 0) == pid && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        pid_t pid = -1;
        bool listening = false;
        int doneFd = -1, reportFd = -1;
    };

    // A launch as a user's second launch is: a fresh process (a fork would
    // inherit a claim an earlier test of this process holds). The test
    // program started again with VORLA_TEST_LAUNCH set does only that,
    // before any test runs, and exits 1 when it would open its own window.
    const bool launchHelper = []
    {
        if (const char* line = std::getenv ("VORLA_TEST_LAUNCH"))
            ::_exit (InstanceChannel::claimOrHandOff (juce::String::fromUTF8 (line), 300) ? 1 : 0);
        return false;
    }();

    bool launchStartsItsOwnWindow (const juce::String& line)
    {
        (void) launchHelper;
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::setenv ("VORLA_TEST_LAUNCH", line.toRawUTF8(), 1);
            ::execl ("/proc/self/exe", "app_tests", static_cast<char*> (nullptr));
            ::_exit (9);
        }
        int status = 0;
        return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 1;
    }
}

// Without XDG_RUNTIME_DIR the hand-off folder is /tmp/vorla-chord-UID, a
// name anyone can take first. A launch hands its paths only to a socket of
// its own user in a folder closed to others, run by its own user; anything
// else gets nothing, and the launch opens its own window instead of
// quitting with the file lost. A window that starts then replaces the
// stranger's socket when its folder is its own.
TEST (InstanceChannel, ALaunchHandsNothingToASocketAnotherUserPlanted)
{
    TemporaryHome home;
    const auto base = home.folder.getChildFile ("run");
    ::chmod (home.folder.getFullPathName().toRawUTF8(), 0755);
    ::chmod (base.getFullPathName().toRawUTF8(), 01777); // as /tmp is
    const auto socket = InstanceChannel::socketFile().getFullPathName().toStdString();
    const auto folder = InstanceChannel::socketFile().getParentDirectory().getFullPathName().toStdString();
    ASSERT_EQ (juce::File (folder).getParentDirectory(), base);

    const auto root = ::geteuid() == 0;
    const auto us = ::getuid();
    const auto stranger = otherUser();

    enum class Folder { theirs, oursOpen, oursPrivate };
    const struct
    {
        const char* name;
        bool needsAnotherUser;
        uid_t listener;
        Folder folder;
        mode_t folderMode;
        bool boundElsewhereAndMovedIn; // the stranger's socket put into our folder
        bool socketChownedToUs;
        bool handedOver;               // the control case
        bool windowListensAfterwards;
    } cases[] = {
        { "a folder and socket another user planted, folder open", true, stranger, Folder::theirs, 0777, false, false, false, false },
        { "another user's private folder",                         true, stranger, Folder::theirs, 0700, false, false, false, false },
        { "our folder open to everyone",                           false, us, Folder::oursOpen, 0777, false, false, false, false },
        { "another user's socket in our folder",                   true, stranger, Folder::oursPrivate, 0700, true, false, false, true },
        { "our socket file, another user listening",               true, stranger, Folder::oursPrivate, 0700, true, true, false, true },
        { "our own instance (control)",                            false, us, Folder::oursPrivate, 0700, false, false, true, false },
    };

    int ran = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.needsAnotherUser && ! root)
            continue;
        ++ran;
        std::filesystem::remove_all (folder); // JUCE cannot delete a socket

        if (c.folder != Folder::theirs)
        {
            ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);
            ASSERT_EQ (::chmod (folder.c_str(), c.folderMode), 0);
        }

        std::string bindPath = socket;
        const auto scratch = home.folder.getChildFile ("stranger");
        if (c.boundElsewhereAndMovedIn)
        {
            std::filesystem::remove_all (scratch.getFullPathName().toStdString());
            ASSERT_TRUE (scratch.createDirectory());
            ASSERT_EQ (::chown (scratch.getFullPathName().toRawUTF8(), c.listener, c.listener), 0);
            bindPath = scratch.getChildFile ("s").getFullPathName().toStdString();
        }

        Squatter squatter (c.listener, c.folder == Folder::theirs ? folder : std::string(), c.folderMode, bindPath);
        ASSERT_TRUE (squatter.listening) << "the stranger could not listen (exit " << squatter.exitStatus() << ")";
        if (c.boundElsewhereAndMovedIn)
            ASSERT_EQ (::rename (bindPath.c_str(), socket.c_str()), 0);
        if (c.socketChownedToUs)
            ASSERT_EQ (::chown (socket.c_str(), us, us), 0);

        // Only the peer's credentials tell the last stranger from us.
        EXPECT_EQ (InstanceChannel::trustedSocket (juce::File (socket)), c.handedOver || c.socketChownedToUs);
        EXPECT_EQ (InstanceChannel::handOff ("\"/music/secret song.wav\""), c.handedOver);
        EXPECT_EQ (launchStartsItsOwnWindow ("/music/secret.wav"), ! c.handedOver);

        if (! c.handedOver)
        {
            std::atomic<int> calls { 0 };
            InstanceChannel window;
            EXPECT_EQ (window.listen ([&] (const juce::String&) { ++calls; }), c.windowListensAfterwards);
            if (c.windowListensAfterwards)
            {
                EXPECT_TRUE (InstanceChannel::handOff ("/music/next.wav"));
                EXPECT_EQ (calls.load(), 1);
            }
        }

        const auto received = squatter.bytesReceived();
        if (c.handedOver)
            EXPECT_GT (received, 0);
        else
            EXPECT_EQ (received, 0) << "the stranger was sent the launch's paths";
    }
    std::filesystem::remove_all (folder);
    if (ran < (int) std::size (cases))
        std::cout << "[ NOTE ] cases with a second user need root; ran " << ran << std::endl;
}

TEST (PlatformFonts, ChineseFaceBecomesTheDefaultWhenInstalled)
{
    TemporaryHome home;
    if (! juce::File ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc").existsAsFile())
        GTEST_FAIL() << "fonts-noto-cjk is not installed; scripts/setup.sh installs it";

    juce::LookAndFeel_V4 lookAndFeel;
    EXPECT_EQ (PlatformFonts::install (lookAndFeel), "Noto Sans CJK SC");
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (14.0f))->getName(), "Noto Sans CJK SC");

    // The face really has the glyphs: a Chinese string has a width.
    juce::Font font (lookAndFeel.getTypefaceForFont (juce::Font (14.0f)));
    EXPECT_GT (font.getStringWidthFloat (juce::String::fromUTF8 ("音频设置")), 20.0f);
}
