#pragma once

#include "cli/CliManifest.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Turning the command's arguments into the list of songs to analyse: files as
// given, folders searched recursively for the audio types the app reads, in
// an order that does not depend on the file system. Paths are kept as the
// file system's bytes, whatever their encoding.
namespace CliInputs
{
    struct Input
    {
        std::string path;               // byte for byte
        std::string relativeFolder;     // under the folder argument it was found in; empty for a file argument
        juce::String problem;           // why it cannot be analysed (found while searching); empty when fine
        int sameFileAs = -1;            // an earlier input that is the same file (a link, a second name): not analysed again
        std::string shardKey;           // the path relative to its root: what --shard divides by

        juce::String shown() const;     // the path for the terminal
    };

    // By extension, as the app's open dialog filters: WAV, AIFF (AIFC too), FLAC, MP3, M4A.
    bool isAudioName (const std::string& fileName);

    // Each argument in order: a file as it is (whatever its name), a folder as
    // its audio files, each folder's entries sorted by name byte by byte and
    // subfolders entered where they sort, skipping hidden entries.
    // A missing argument, an unreadable folder or a folder without audio
    // becomes an entry with its problem. A file found again (the same file
    // named twice, or reached through a link) is kept with `sameFileAs`.
    //
    // A manifest's entries follow the arguments, each taken as an argument is;
    // an entry with a problem becomes an input with that problem.
    //
    // Every input's shard key is its path relative to its root: for a file
    // found in a folder argument its path under that folder, for a file
    // argument its name, for a manifest entry the path as the manifest writes
    // it (and below it, for a folder).
    std::vector<Input> discover (const juce::Array<juce::File>& arguments,
                                 const std::vector<CliManifest::Entry>& manifest = {});
}
