/*
 * The signal handler only sets a flag, as little else is allowed there; a 100 ms timer polls it
 * and runs the callback on the message thread.
 */
#include "app/QuitSignals.h"

#include <csignal>

namespace
{
    volatile std::sig_atomic_t requested = 0;

    extern "C" void onSignal (int)
    {
        requested = 1;
    }
}

QuitSignals::QuitSignals (std::function<void()> onQuit)
    : quit (std::move (onQuit))
{
    requested = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
        sigaction (sig, &action, nullptr);
    startTimer (100);
}

QuitSignals::~QuitSignals()
{
    stopTimer();
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
        std::signal (sig, SIG_DFL);
}

void QuitSignals::timerCallback()
{
    if (requested != 0)
    {
        // Cleared before the callback, so one request runs it once.
        requested = 0;
        if (quit)
            quit();
    }
}
