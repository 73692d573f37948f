#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// A manifest: the list of songs a run takes, one path per entry, as a lab
// writes it by hand or `find -print0` writes it. Parsing is pure; whether a
// path exists is the folder search's business.
namespace CliManifest
{
    struct Entry
    {
        std::string path;      // as bytes; a relative path joined to the manifest's folder
        std::string written;   // as the manifest writes it: the shard key's root-relative part
        int line = 0;          // 1-based entry number in the manifest, for messages
        juce::String problem;  // why the entry cannot be read; empty when fine
    };

    // One path a line (a trailing CR dropped, so files written on Windows
    // read the same); blank lines and lines starting with "#" skipped; a
    // UTF-8 byte-order mark at the start ignored. Lines must be UTF-8: a line
    // that is not comes back with its problem. With `nulSeparated` the
    // entries end with NUL bytes instead and are taken byte for byte, as
    // file names are (only empty entries are skipped). Relative paths are
    // joined to `folder`.
    std::vector<Entry> parse (const std::string& bytes, const std::string& folder, bool nulSeparated);
}
