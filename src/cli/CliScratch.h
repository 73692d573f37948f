#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

// A private folder (mode 0700) for one run of the command: names JUCE can
// open for inputs whose path is not UTF-8 (a link to each), and the files the
// MIDI and chart writers write before their bytes become a song's outputs.
// Removed with everything in it when the run ends.
class CliScratch
{
public:
    CliScratch();
    ~CliScratch();

    CliScratch (const CliScratch&) = delete;
    CliScratch& operator= (const CliScratch&) = delete;

    // A name JUCE opens as `path`: the path itself when it is UTF-8, else a
    // link to it here with the same extension. Empty when none can be made.
    juce::File readable (const std::string& path);

    // A new file name here, ending in `extension`; empty without a folder.
    juce::File fresh (const char* extension);

    // Why the folder could not be made; empty when it was.
    juce::String problem() const { return error; }

private:
    std::string folder;
    juce::String error;
    std::atomic<int> next { 0 };
};
