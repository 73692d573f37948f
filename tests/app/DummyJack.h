#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// A private JACK server on the dummy driver: a real device whose callback
// runs on a machine without a sound card. JACK keeps a small table of
// servers in shared memory and frees an entry left by a dead server only
// when a server of the same name starts again, so each test uses a fixed
// name (starting "vorla-", which the test scripts' clean-up knows) and the
// server is stopped politely.
struct DummyJack
{
    explicit DummyJack (const char* serverName = "vorla-test-device") : name (serverName)
    {
        ::setenv ("JACK_DEFAULT_SERVER", name, 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // Synchronous, with a roomy client timeout: a client late on a busy
        // machine delays the cycle instead of being skipped, so what the
        // tests record is what the app played, however loaded the machine.
        const char* argv[] = { "jackd", "--no-realtime", "--sync", "--timeout", "10000", "-n", name,
                               "-d", "dummy", "-r", "48000", "-p", "512", nullptr };
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
        started = ::posix_spawnp (&pid, "jackd", &quiet, nullptr, const_cast<char**> (argv), environ) == 0;
        posix_spawn_file_actions_destroy (&quiet);
        if (started)
        {
            juce::ChildProcess wait;
            started = wait.start (juce::StringArray { "jack_wait", "-w", "-t", "30", "-s", name })
                      && wait.waitForProcessToFinish (35000) && wait.getExitCode() == 0;
        }
    }

    ~DummyJack()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            // Half a minute for a server on a busy machine to quit by itself;
            // killed, it would leave its entry in JACK's table behind.
            int status = 0;
            const auto end = juce::Time::getMillisecondCounterHiRes() + 30000.0;
            while (::waitpid (pid, &status, WNOHANG) == 0 && juce::Time::getMillisecondCounterHiRes() < end)
                juce::Thread::sleep (100);
            if (::waitpid (pid, &status, WNOHANG) == 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
            }
        }
        ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    const char* name;
    pid_t pid = -1;
    bool started = false;
};
