#pragma once

#include <juce_core/juce_core.h>

// User-facing texts are Chinese; the sources are UTF-8.
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
