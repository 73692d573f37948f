#pragma once

#include "cli/CliOptions.h"

#include <iosfwd>

// `vorla-chord --analyse FILE-OR-FOLDER... [options]`: the chord job of the
// app, run from a terminal or a script on many songs at once, with no
// display and no audio device; and `vorla-chord --shape CHORD` to look one
// chord's shape up.
namespace CliCommand
{
    using Options = CliOptions::Options;

    // True when the arguments ask for the command line: any of its
    // options anywhere on the line (args[0] is the program).
    bool wanted (const juce::StringArray& args);

    Options parse (const juce::StringArray& args, const juce::File& workingDirectory);

    // Runs it; returns the process exit status: 0 when every file worked,
    // 1 when some failed (or a chord has no shape), 2 for a usage error. Progress redraws in place only
    // when `err` is the process's standard error and that is a terminal.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    void printUsage (std::ostream& out);
}
