#pragma once

#include "document/SafeWrite.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The run's index: one JSON object a line for each input, so a collection's
// shards concatenate into one index and any language reads it line by line.
namespace CliIndex
{
    struct Line
    {
        std::string path;                  // the input, as bytes
        juce::String status;               // "analysed", "skipped" or "failed"
        juce::String error;                // why it failed or was skipped; empty otherwise
        double duration = -1;              // the song's seconds; negative when unknown
        juce::String key;                  // empty when unknown
        double tempo = 0;                  // BPM; 0 when unknown
        int chords = -1;                   // chord spans that are not "N"; negative when unknown
        std::vector<std::string> outputs;  // the output files it has, as bytes
        double seconds = 0;                // time spent on it in this run
    };

    // {"path":…,"status":…,"error":…,"duration":…,"key":…,"tempo":…,
    // "chords":…,"outputs":[…],"seconds":…} and a newline, always these keys
    // in this order; unknown values are null. A path that is not UTF-8 is
    // written as the terminal shows it, every byte above ASCII as "\xNN".
    std::string write (const Line& line);

    // The index file of a run: lines go to a temporary sibling as they come,
    // and only a run that ends renames it into place, so a partial index is
    // never left under the final name. Without `open` it does nothing.
    class Writer
    {
    public:
        Writer() = default;
        ~Writer();
        Writer (const Writer&) = delete;
        Writer& operator= (const Writer&) = delete;

        // Makes the temporary file; the reason when it cannot, else empty.
        juce::String open (const std::string& path);
        void add (const Line& line);
        // Puts the index in place; the reason when it cannot, else empty.
        juce::String close();
        // Removes the temporary file.
        void abandon();

    private:
        std::string target;
        SafeWrite::Staged temporary;   // locked while the run lives, so no sweep takes it
        int error = 0;
    };
}
