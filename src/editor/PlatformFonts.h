#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Makes a face that can show Chinese the default sans-serif face, before the
// first font is used. When no such face is installed the app still runs with
// JUCE's default (Latin text only).
namespace PlatformFonts
{
    // The family the interface text prefers.
    juce::String preferredFamily();

    // Returns the family that was made the default, or an empty string.
    juce::String install (juce::LookAndFeel& lookAndFeel);
}
