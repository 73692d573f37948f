#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Replacing a file so that a crash, a full disk or a failed write leaves the
// previous file as it was: the bytes go to a temporary sibling, which is
// renamed over the target only when it is complete. The temporary name is
// short (a fixed prefix and six random characters), so any name the folder
// can hold can be written, and safe to make from several threads at once.
// A replaced file keeps its mode and, where the process may set it, its
// owner and group; a new file gets the mode the umask gives.
namespace SafeWrite
{
    bool replace (const juce::File& target, const void* data, size_t size);
    bool replace (const juce::File& target, const juce::String& utf8Text);

    // The first half of a replace, for writers that rename several files
    // into place together: the data complete and on disk in a new temporary
    // sibling of `target` (paths as bytes), with the mode and owner `target`
    // has or a new file would get. Returns the temporary's path, or an empty
    // string with errno set.
    std::string stage (const std::string& target, const void* data, size_t size);
}
