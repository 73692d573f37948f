#pragma once

#include <juce_core/juce_core.h>

// Runs an independent reader (xmllint, Debian's python3 with mido) on a file
// the code under test wrote. A reader that is missing or fails shows up as a
// non-zero exit code with its output, so the calling test fails visibly
// instead of skipping.
struct ReaderResult
{
    bool started = false;
    int exitCode = -1;
    juce::String output;
};

inline ReaderResult runReader (const juce::StringArray& command)
{
    ReaderResult result;
    juce::ChildProcess process;

    result.started = process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

    if (! result.started)
    {
        result.output = "could not start: " + command.joinIntoString (" ");
        return result;
    }

    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}
