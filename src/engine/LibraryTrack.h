#pragma once

#include "document/ChordDocument.h"

#include <juce_data_structures/juce_data_structures.h>
#include <vector>

// One song of the music list. Copied whole, like the document it carries.
struct LibraryTrack
{
    juce::String id = juce::Uuid().toString();
    juce::String status = juce::String::fromUTF8 ("待分析");
    juce::String message;
    ChordDocument document;
    std::vector<float> peaks;

    // Equal when the saved form is the same: the peaks compare as the bytes
    // they are saved as, the document by its values.
    bool operator== (const LibraryTrack& other) const;
    bool operator!= (const LibraryTrack& other) const { return ! operator== (other); }

    // The track as a "TRACK" tree of the saved session, and back. Loading
    // repairs what it cannot use instead of refusing the track.
    juce::ValueTree save() const;
    static LibraryTrack load (const juce::ValueTree& tree);
};
