#pragma once

#include <juce_core/juce_core.h>

// Replacing a file so that a crash, a full disk or a failed write leaves the
// previous file as it was: the bytes go to a temporary sibling, which is
// renamed over the target only when it is complete. The temporary name is
// short (a fixed prefix and eight hex digits), so any name the folder can
// hold can be written.
namespace SafeWrite
{
    bool replace (const juce::File& target, const void* data, size_t size);
    bool replace (const juce::File& target, const juce::String& utf8Text);
}
