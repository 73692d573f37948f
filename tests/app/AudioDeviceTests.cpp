#include "app/AudioOutput.h"
#include "app/AudioStatus.h"
#include "engine/ChordProcessor.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace
{
    // A private JACK server on the dummy driver: a real device whose callback
    // runs on a machine without a sound card. JACK keeps a small table of
    // servers in shared memory and frees an entry left by a dead server only
    // when a server of the same name starts again, so the name is fixed and
    // the server is stopped politely.
    struct DummyJack
    {
        DummyJack()
        {
            ::setenv ("JACK_DEFAULT_SERVER", name, 1);
            ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
            const char* argv[] = { "jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "512", nullptr };
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init (&quiet);
            posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
            started = ::posix_spawnp (&pid, "jackd", &quiet, nullptr, const_cast<char**> (argv), environ) == 0;
            posix_spawn_file_actions_destroy (&quiet);
            if (started)
            {
                juce::ChildProcess wait;
                started = wait.start (juce::StringArray { "jack_wait", "-w", "-t", "10", "-s", name })
                          && wait.waitForProcessToFinish (15000) && wait.getExitCode() == 0;
            }
        }

        ~DummyJack()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGTERM);
                int status = 0;
                for (int i = 0; i < 50 && ::waitpid (pid, &status, WNOHANG) == 0; ++i)
                    juce::Thread::sleep (100);
                if (::waitpid (pid, &status, WNOHANG) == 0)
                {
                    ::kill (pid, SIGKILL);
                    ::waitpid (pid, &status, 0);
                }
            }
            ::unsetenv ("JACK_DEFAULT_SERVER");
        }

        const char* name = "vorla-test-device";
        pid_t pid = -1;
        bool started = false;
    };

    std::unique_ptr<juce::XmlElement> jackState()
    {
        auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        state->setAttribute ("deviceType", "JACK");
        state->setAttribute ("audioOutputDeviceName", "system");
        return state;
    }
}

TEST (AudioOutput, TheEngineRunsInARealDeviceCallback)
{
    DummyJack jack;
    ASSERT_TRUE (jack.started) << "jackd (Debian jackd2) must be installed; scripts/setup.sh installs it";

    ChordProcessor engine;
    AudioOutput output;
    const auto state = jackState();
    EXPECT_EQ (output.open (state.get()), "");
    ASSERT_NE (output.devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (output.devices().getCurrentAudioDeviceType(), "JACK");

    output.attach (engine);
    const int before = engine.audioCallbacks.load();
    for (int i = 0; i < 100 && engine.audioCallbacks.load() < before + 10; ++i)
        juce::Thread::sleep (20);
    EXPECT_GE (engine.audioCallbacks.load(), before + 10);

    output.detach();
    juce::Thread::sleep (50);
    const int after = engine.audioCallbacks.load();
    juce::Thread::sleep (100);
    EXPECT_EQ (engine.audioCallbacks.load(), after) << "no callback may reach a detached engine";
}

TEST (AudioOutput, NoDeviceGivesAReasonInsteadOfNothing)
{
    // JUCE reports "nothing could be opened" as an empty error and no device;
    // the status line must never end in nothing.
    juce::AudioDeviceManager closed;
    ASSERT_EQ (closed.getCurrentAudioDevice(), nullptr);
    const auto reason = AudioStatus::describeFailure (closed, {});
    EXPECT_TRUE (reason.isNotEmpty());
    EXPECT_TRUE (reason.contains (juce::String::fromUTF8 ("音频"))) << reason;

    EXPECT_EQ (AudioStatus::describeFailure (closed, "Device busy"), "Device busy") << "JUCE's own reason is kept";
}
