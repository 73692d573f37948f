#pragma once

#include <juce_core/juce_core.h>

namespace DisplayCheck
{
    // JUCE's Linux windowing aborts when there is no display, so the app
    // checks first. Returns an empty string when a display can be reached,
    // otherwise the reason.
    juce::String problem();
}
