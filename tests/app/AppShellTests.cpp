#include "app/AppSettings.h"
#include "app/HeadlessAnalyse.h"
#include "app/InstanceChannel.h"
#include "app/PlatformFonts.h"
#include "engine/ChordProcessor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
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
            folder.deleteRecursively();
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

// Every order of the headless command's options, and values that are missing.
TEST (HeadlessAnalyse, OptionsInAnyOrder)
{
    const juce::File cwd ("/work/songs");
    const auto args = [] (const char* line) { return juce::StringArray::fromTokens (juce::String ("vorla-chord ") + line, " ", ""); };

    const struct { const char* line; bool wanted; const char* files; const char* out; bool midi; const char* error; } cases[] = {
        { "--analyse a.wav",                    true,  "/work/songs/a.wav", "",              false, "" },
        { "--midi --analyse a.wav",             true,  "/work/songs/a.wav", "",              true,  "" },
        { "--out d --analyse a.wav b.mp3",      true,  "/work/songs/a.wav,/work/songs/b.mp3", "/work/songs/d", false, "" },
        { "a.wav --analyse --midi --out=/x",    true,  "/work/songs/a.wav", "/x",            true,  "" },
        { "--analyse ~song.wav --out ./~out",   true,  "/work/songs/~song.wav", "/work/songs/~out", false, "" },
        { "--analyse -- --odd.wav",             true,  "/work/songs/--odd.wav", "",          false, "" },
        { "--analyse a.wav --out --midi",       true,  "", "", false, "--out 缺少值：需要一个目录" },
        { "--analyse a.wav --out",              true,  "", "", false, "--out 缺少值：需要一个目录" },
        { "--analyse a.wav --out=",             true,  "", "", false, "--out 缺少值：需要一个目录" },
        { "--analyse --midi",                   true,  "", "", true,  "没有给出音频文件或目录" },
        { "--midi a.wav",                       true,  "/work/songs/a.wav", "",              true,  "" },
        { "--analyse a.wav --loud",             true,  "", "", false, "未知选项 --loud" },
        { "a.wav",                              false, "/work/songs/a.wav", "",              false, "" },
        { "-- --midi",                          false, "/work/songs/--midi", "",             false, "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (HeadlessAnalyse::wanted (args (c.line)), c.wanted) << c.line;
        const auto o = HeadlessAnalyse::parse (args (c.line), cwd);
        EXPECT_EQ (o.error, c.error) << c.line;
        if (o.error.isNotEmpty())
            continue;
        juce::StringArray files;
        for (const auto& f : o.files)
            files.add (f.getFullPathName());
        EXPECT_EQ (files.joinIntoString (","), c.files) << c.line;
        EXPECT_EQ (o.outFolder.getFullPathName(), c.out) << c.line;
        EXPECT_EQ (o.midi, c.midi) << c.line;
    }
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
    ASSERT_TRUE (cv.wait_for (lock, std::chrono::seconds (5), [&] { return received.size() == 4; }));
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

    // The child is the second launch; it starts while the first instance has
    // claimed the user's slot but does not listen yet.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::usleep (200 * 1000);
        const bool becameFirst = InstanceChannel::claimOrHandOff ("/music/second.wav", 10000);
        ::_exit (becameFirst ? 1 : 0);
    }

    ASSERT_TRUE (InstanceChannel::claimOrHandOff ("first", 1000));
    ::usleep (800 * 1000);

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
    EXPECT_TRUE (cv.wait_for (lock, std::chrono::seconds (5), [&] { return received.isNotEmpty(); }));
    EXPECT_EQ (received, "/music/second.wav");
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
