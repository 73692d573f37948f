#pragma once

#include <juce_core/juce_core.h>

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
}
