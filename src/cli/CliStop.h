#pragma once

// Ctrl+C, `kill` and a cluster's time limit (SIGINT, SIGTERM) ask the run to
// stop: the songs in hand finish and are written, no new one starts, the
// run's temporary files go, and the command exits with 128 + the signal's
// number. A second signal stops at once, as the shell's default would.
namespace CliStop
{
    void install();
    void uninstall();

    // The signal that asked to stop, or 0.
    int requested();

    // 130 for SIGINT, 143 for SIGTERM; 0 when no stop was asked for.
    int exitStatus();
}
