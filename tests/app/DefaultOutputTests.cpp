/*
 * Opens the audio output, or starts the whole app, inside a made-up home folder and checks which
 * device plays and what the user is told. Each test builds a Desktop before anything touches
 * audio, because its environment variables decide what ALSA and JACK find. The tests that play
 * then attach an engine and count its callbacks; those that start the app run JUCE's message queue
 * by hand until the status line shows the expected text. The environment is shared by the whole
 * process, so Desktop puts the old values back when a test ends.
 */
#include "app/AudioOutput.h"
#include "app/ChordApp.h"
#include "editor/ChordEditor.h"

#include "DummyJack.h"

#include <gtest/gtest.h>

namespace juce
{
    // The framework's own step of its message loop (modal loops are off in this build).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // A desktop as users have it: a home folder whose ALSA configuration says
    // what "default" is, and no JACK server (the server name is one nobody
    // runs). Set before the first device scan, since ALSA reads ~/.asoundrc
    // when a device list is first made.
    struct Desktop
    {
        explicit Desktop (const juce::String& defaultPcm)
        {
            // createTempFile only picks an unused name. The folder itself comes into being with
            // "run" below, since createDirectory also makes missing parents.
            home = juce::File::createTempFile ("vorla-desktop");
            home.getChildFile ("run").createDirectory();
            // The argument is pasted in as ALSA configuration syntax, braces included. The "!"
            // replaces an earlier definition of "default" instead of merging with it.
            home.getChildFile (".asoundrc").replaceWithText ("pcm.!default " + defaultPcm + "\n");
            keep ("HOME", home.getFullPathName());
            keep ("XDG_RUNTIME_DIR", home.getChildFile ("run").getFullPathName());
            keep ("JACK_DEFAULT_SERVER", "vorla-nobody-" + juce::String (::getpid()));
        }

        ~Desktop()
        {
            // An empty saved value stands for a variable that was not set, so it is unset again
            // rather than set to nothing.
            for (auto& [name, value] : saved)
                if (value.isEmpty())
                    ::unsetenv (name.toRawUTF8());
                else
                    ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
            home.deleteRecursively();
        }

        // Call once per name: values are restored in the order they were saved, so a second call
        // would record the test's own value and put that back last.
        void keep (const juce::String& name, const juce::String& value)
        {
            saved.push_back ({ name, juce::SystemStats::getEnvironmentVariable (name, {}) });
            ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
        }

        juce::File home;
        std::vector<std::pair<juce::String, juce::String>> saved;
    };

    // ALSA's null plugin discards what is played, so this default opens on a machine without a
    // sound card.
    const juce::String alsaNull { "{ type null }" };

    // Gives the name ALSA's default output has in the device list. Without an ALSA type, or with
    // an empty list, the result is an empty string, which the caller has to rule out before
    // comparing.
    juce::String alsaDefaultName (juce::AudioDeviceManager& manager)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName() == "ALSA")
                return type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
        return {};
    }

    // Expects the engine to be attached already. The target is relative to the count on entry:
    // with 3 callbacks so far it waits for 13, for at most 30 seconds.
    bool callbacksArrive (ChordProcessor& engine)
    {
        const int before = engine.audioCallbacks.load();
        const auto end = juce::Time::getMillisecondCounterHiRes() + 30000.0;
        while (engine.audioCallbacks.load() < before + 10 && juce::Time::getMillisecondCounterHiRes() < end)
            juce::Thread::sleep (20);
        // Read once more, so a callback that came in just before the deadline still counts.
        return engine.audioCallbacks.load() >= before + 10;
    }

    // Handles messages for the whole time given, even if the queue is empty at first. With true
    // the dispatch call does not block but returns false when nothing is pending, and the short
    // sleep keeps the loop from spinning.
    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
    }
}

TEST (DefaultOutput, WithoutJackAndWithoutAChoiceTheDefaultAlsaDevicePlays)
{
    // Declared first so that it is destroyed last: the output is gone before the environment
    // changes back and the home folder is deleted.
    Desktop desktop (alsaNull);
    ChordProcessor engine;
    AudioOutput output;

    EXPECT_EQ (output.open (nullptr), "");
    ASSERT_NE (output.devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (output.devices().getCurrentAudioDeviceType(), "ALSA");
    const auto name = alsaDefaultName (output.devices());
    ASSERT_TRUE (name.isNotEmpty());
    EXPECT_EQ (output.devices().getAudioDeviceSetup().outputDeviceName, name);

    const auto note = output.deviceNote();
    EXPECT_TRUE (note.contains ("ALSA") && note.contains (name)) << note;
    EXPECT_TRUE (note.contains (utf8 ("音频设置"))) << note;
    EXPECT_EQ (output.devices().createStateXml(), nullptr) << "an automatic pick is not saved as the user's choice";

    output.attach (engine);
    EXPECT_TRUE (callbacksArrive (engine));
    output.detach();
}

TEST (DefaultOutput, AChosenJackOutputThatIsGoneFallsBackAndStaysChosen)
{
    Desktop desktop (alsaNull);
    AudioOutput output;
    juce::XmlElement chosen ("DEVICESETUP");
    chosen.setAttribute ("deviceType", "JACK");
    chosen.setAttribute ("audioOutputDeviceName", "system");

    EXPECT_EQ (output.open (&chosen), "");
    ASSERT_NE (output.devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (output.devices().getCurrentAudioDeviceType(), "ALSA");
    // The expected text says that the chosen output is unavailable and names the type used
    // instead.
    EXPECT_TRUE (output.deviceNote().startsWith (utf8 ("所选音频输出不可用，已改用：ALSA"))) << output.deviceNote();

    // Saved at exit: JACK again, so the next start with a server uses it.
    const auto state = output.devices().createStateXml();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("deviceType"), "JACK");
}

TEST (DefaultOutput, TheChosenDeviceNeedsNoNote)
{
    Desktop desktop (alsaNull);
    // Opened only to learn what the default device is called here, so that the choice below names
    // a device that exists.
    AudioOutput first;
    ASSERT_EQ (first.open (nullptr), "");
    juce::XmlElement chosen ("DEVICESETUP");
    chosen.setAttribute ("deviceType", "ALSA");
    chosen.setAttribute ("audioOutputDeviceName", first.devices().getAudioDeviceSetup().outputDeviceName);
    // Released before the second output opens the same device, so the two never compete for it.
    first.devices().closeAudioDevice();

    AudioOutput second;
    EXPECT_EQ (second.open (&chosen), "");
    ASSERT_NE (second.devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (second.deviceNote(), "");
}

TEST (DefaultOutput, AnAlsaDefaultThatCannotOpenGivesWayToARunningJackServer)
{
    // The card is held by JACK (here: ALSA's listed default names a card that
    // is not there); nothing chosen yet, so the running server is used.
    Desktop desktop ("{ type hw card 29 hint { show on description \"held by JACK\" } }");
    // Must come after Desktop: both set JACK_DEFAULT_SERVER and the later value counts. On the way
    // out this one unsets it first, then Desktop restores the original.
    DummyJack jack ("vorla-test-fallback");
    ASSERT_TRUE (jack.started) << "jackd (Debian jackd2) must be installed; scripts/setup.sh installs it";

    ChordProcessor engine;
    AudioOutput output;
    EXPECT_EQ (output.open (nullptr), "");
    ASSERT_NE (output.devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (output.devices().getCurrentAudioDeviceType(), "JACK");
    EXPECT_TRUE (output.deviceNote().contains ("JACK")) << output.deviceNote();
    EXPECT_EQ (output.devices().createStateXml(), nullptr);

    output.attach (engine);
    EXPECT_TRUE (callbacksArrive (engine));
    output.detach();
}

TEST (DefaultOutput, TheAppStartsOnTheDefaultDeviceAndSaysSoInItsStatusLine)
{
    Desktop desktop (alsaNull);
    // JUCE treats a process as a standalone app when this pointer is not null. The function is
    // just a marker here; the test creates the app itself.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    auto app = std::make_unique<ChordApp>();
    app->initialise ({});

    ChordEditor* editor = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && editor == nullptr; ++i)
        if (auto* window = dynamic_cast<ChordApp::Window*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            editor = window->editor();
    ASSERT_NE (editor, nullptr);

    const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    // The app's messages are handled on this thread, so waiting has to pump them; a plain sleep
    // would leave the status line as it was.
    while (! editor->statusText().contains ("ALSA") && juce::Time::getMillisecondCounterHiRes() < end)
        pump (20);
    EXPECT_TRUE (editor->statusText().startsWith (utf8 ("音频输出：ALSA"))) << editor->statusText();
    EXPECT_TRUE (editor->statusText().contains (utf8 ("自动选择"))) << editor->statusText();

    // The window and its editor belong to the running app, so the editor pointer is not used from
    // here on.
    app->shutdown();
    app.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}

// A damaged settings file: the window starts with defaults and says, once,
// where the old file went; two damaged files in a row both stay. The start
// after that (its settings written by the previous exit) says nothing of it.
TEST (DefaultOutput, ADamagedSettingsFileIsSetAsideAndTheStatusLineSaysWhere)
{
    Desktop desktop (alsaNull);
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // Lies under the temporary home because JUCE derives the settings folder from HOME. The folder
    // is made by hand, as the file has to be there before the first start.
    const auto settingsFile = desktop.home.getChildFile (".config/VORLA/VORLA Chord.settings");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

    // The status line once the start's message is in it: the note, the
    // restored session's message, or the output device's name that shows
    // when there is nothing else to say.
    const auto startAndReadStatus = []
    {
        // Every call is one complete start and exit, so settings saved by one call are what the
        // next one reads.
        auto app = std::make_unique<ChordApp>();
        app->initialise ({});
        ChordEditor* editor = nullptr;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && editor == nullptr; ++i)
            if (auto* window = dynamic_cast<ChordApp::Window*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                editor = window->editor();
        // Not an ASSERT, which would need a function returning void; the loop below therefore
        // checks for null itself.
        EXPECT_NE (editor, nullptr);
        juce::String status;
        const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (editor != nullptr && juce::Time::getMillisecondCounterHiRes() < end)
        {
            status = editor->statusText();
            // Any of the three texts ends the wait: settings file damaged, session restored, or
            // audio output. On a timeout the last text read is returned and shows up in the
            // failure message.
            if (status.contains (utf8 ("设置文件已损坏")) || status.contains (utf8 ("已恢复")) || status.contains (utf8 ("音频输出")))
                break;
            pump (20);
        }
        app->shutdown();
        return status;
    };

    const juce::String copies[] = { "VORLA Chord.settings.damaged", "VORLA Chord.settings.damaged-2" };
    for (int i = 0; i < 2; ++i)
    {
        // Breaks off inside a character reference with the root tag still open, so it cannot be
        // parsed as XML. The width marks the round, 1300 then 1310, which tells the two copies
        // apart. The second round overwrites what the first exit saved.
        settingsFile.replaceWithText ("<PROPERTIES><VALUE name=\"windowWidth\" val=\"13" + juce::String (i) + "0\"/>&#x");
        const auto status = startAndReadStatus();
        const auto copy = settingsFile.getSiblingFile (copies[i]);
        EXPECT_TRUE (status.startsWith (utf8 ("设置文件已损坏，已另存为 ") + copy.getFullPathName())) << status;
        EXPECT_TRUE (copy.loadFileAsString().contains ("13" + juce::String (i) + "0"));
    }
    // Checked after both rounds, since only the second one could have overwritten the first copy.
    EXPECT_TRUE (settingsFile.getSiblingFile (copies[0]).loadFileAsString().contains ("1300")) << "the first copy is kept";

    ASSERT_TRUE (settingsFile.existsAsFile()) << "the last start wrote sound settings at exit";
    const auto later = startAndReadStatus();
    EXPECT_TRUE (later.contains (utf8 ("已恢复"))) << "the session the last start saved: " << later;
    EXPECT_FALSE (later.contains (utf8 ("设置文件"))) << "said once, not at every start: " << later;
    EXPECT_FALSE (settingsFile.getSiblingFile ("VORLA Chord.settings.damaged-3").exists());
    juce::JUCEApplicationBase::createInstance = nullptr;
}
