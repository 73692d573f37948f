#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Turning the command's arguments into the list of songs to analyse: files as
// given, folders searched recursively for the audio types the app reads, in
// an order that does not depend on the file system.
namespace BatchInputs
{
    struct Input
    {
        juce::File file;
        juce::String relativeFolder;   // under the folder argument it was found in; empty for a file argument
        juce::String problem;          // why it cannot be analysed (found while searching); empty when fine
    };

    // By extension, as the app's open dialog filters: WAV, AIFF, FLAC, MP3, M4A.
    bool isAudioName (const juce::String& fileName);

    // Each argument in order: a file as it is (whatever its name), a folder as
    // its audio files, each folder's entries sorted by name byte by byte and
    // subfolders entered where they sort, skipping hidden entries.
    // A missing argument, an unreadable folder or a folder without audio
    // becomes an entry with its problem. The same file twice is kept once.
    std::vector<Input> discover (const juce::Array<juce::File>& arguments);
}
