#include "cli/CliStop.h"

#include <atomic>
#include <csignal>
#include <signal.h>

namespace CliStop
{
namespace
{
    std::atomic<int> caught { 0 };
    static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");

    void onStopSignal (int number)
    {
        int none = 0;
        caught.compare_exchange_strong (none, number);
    }

    void handle (int number)
    {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset (&action.sa_mask);
        // Once only: the next signal takes the default road and ends the
        // process at once. Interrupted reads and writes carry on.
        action.sa_flags = (int) (SA_RESETHAND | SA_RESTART);
        sigaction (number, &action, nullptr);
    }
}

void install()
{
    caught = 0;
    handle (SIGINT);
    handle (SIGTERM);
}

void uninstall()
{
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
}

int requested()
{
    return caught.load();
}

int exitStatus()
{
    const int number = caught.load();
    return number == 0 ? 0 : 128 + number;
}
}
