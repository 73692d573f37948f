#pragma once

#include <juce_core/juce_core.h>
#include <iosfwd>

// `vorla-chord --analyse FILE... [--out DIR] [--midi]`: the chord job of the
// app, run from a terminal or a script, with no display and no audio device.
namespace HeadlessAnalyse
{
    // True when the arguments ask for the headless command: any of its
    // options anywhere on the line (args[0] is the program).
    bool wanted (const juce::StringArray& args);

    struct Options
    {
        juce::Array<juce::File> files;
        juce::File outFolder;   // none: next to each input
        bool midi = false;
        bool help = false;
        juce::String error;     // a usage error, in English like the usage text
    };

    // The options in any order; paths are taken literally, relative ones
    // against `workingDirectory`. "--" ends the options.
    Options parse (const juce::StringArray& args, const juce::File& workingDirectory);

    // Runs it; returns the process exit status (0 only if every file worked).
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    void printUsage (std::ostream& out);
}
