#pragma once

#include <juce_core/juce_core.h>
#include <iosfwd>

// `vorla-chord --analyse FILE... [--out DIR] [--midi]`: the chord job of the
// app, run from a terminal or a script, with no display and no audio device.
namespace HeadlessAnalyse
{
    // True when the arguments ask for the headless command.
    bool wanted (const juce::StringArray& args);

    // Runs it; returns the process exit status (0 only if every file worked).
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    void printUsage (std::ostream& out);
}
