#pragma once

#include "cli/CliOutputs.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>

// What each output of a song was made with, kept in its analysis file as
// "OUTPUT" children (extension and options) that the app's reader passes
// over, so a run with other options knows which outputs are out of date.
namespace CliRecord
{
    using Records = std::map<CliOutputs::Kind, juce::String>;   // kind → CliOutputs::madeWith

    struct Reading
    {
        Records records;
        bool stored = false;   // the file holds records; otherwise they are inferred
    };

    // The records in an analysis file's text. A file written before records
    // were kept counts as made with the capo and transposition it stores
    // (outputs were then written together), except a .lab with a capo, which
    // was written in capo shapes. No analysis file: no records.
    Reading read (const std::string& analysisFileBytes);

    // The analysis file's tree with `records` appended.
    juce::ValueTree with (juce::ValueTree tree, const Records& records);
}
