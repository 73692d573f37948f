#pragma once

#include <juce_core/juce_core.h>

// Paths that come from the user (command line, analysis files, second
// launches) are taken literally. JUCE treats a path starting with "~" as
// absolute and expands it as a home folder ("~song.wav" becomes the home of
// a user called "song.wav"), so no user path goes through getChildFile.
namespace UserPath
{
    // `path` as given if it starts with "/", else relative to `base`; "." and
    // ".." are resolved by name, as getChildFile does.
    juce::File resolve (const juce::File& base, const juce::String& path);

    // The file named `name` (one path component, taken literally) in `folder`.
    juce::File child (const juce::File& folder, const juce::String& name);
}
