#pragma once

#include "document/ChordDocument.h"

#include <juce_core/juce_core.h>
#include <vector>

// One song of the music list. Copied whole, like the document it carries.
struct LibraryTrack
{
    juce::String id = juce::Uuid().toString();
    juce::String status = juce::String::fromUTF8 ("待分析");
    juce::String message;
    ChordDocument document;
    std::vector<float> peaks;
};
