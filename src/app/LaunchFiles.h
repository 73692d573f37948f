#pragma once

#include <juce_core/juce_core.h>

namespace LaunchFiles
{
    // The files of a launch that names several, one after another, as a
    // desktop's "Exec=vorla-chord %F" passes them: every token (quotes
    // removed) is an existing file relative to `base`, and the whole line is
    // not one (a path with spaces split into pieces stays one path). Empty
    // when the line is not such a list.
    juce::StringArray several (const juce::String& commandLine, const juce::File& base);
}
