#pragma once

#include <juce_core/juce_core.h>

// Runs one of poppler-utils' readers on a file and returns what it printed
// (decoded as UTF-8); a reader that is missing or fails shows in the text,
// so the calling assertion fails visibly instead of passing on nothing.
inline juce::String readPdf (const char* tool, const juce::File& pdf)
{
    juce::StringArray command { tool, pdf.getFullPathName() };
    if (juce::String (tool) == "pdftotext")
        // In page order, line by line as laid out, not column by column.
        command.addArray ({ "-layout", "-enc", "UTF-8", "-" });

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "could not start " + command.joinIntoString (" ");
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    if (process.getExitCode() != 0)
        return "failed: " + command.joinIntoString (" ") + "\n" + output;
    return output;
}

// The number after "Pages:" in pdfinfo's report, or -1.
inline int pdfPages (const juce::File& pdf)
{
    for (const auto& line : juce::StringArray::fromLines (readPdf ("pdfinfo", pdf)))
        if (line.startsWith ("Pages:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
    return -1;
}
