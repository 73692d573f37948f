#pragma once

#include "document/ChordDocument.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

// Opening an audio file as a song's source: the checks and messages every
// way into the app shares (loading in the window, the command line).
namespace SongSource
{
    struct Opened
    {
        std::unique_ptr<juce::AudioFormatReader> reader; // null when refused
        double length = 0.0;                              // seconds
        juce::String refusal;                             // the user's message when refused
    };

    // A readable file of 0.25 s to 15 minutes, or the reason it is not.
    Opened open (const juce::File& file);

    // The new document of a freshly loaded song: one "N" span over the whole
    // file, flagged for review, exported at `bpm`.
    ChordDocument freshDocument (const juce::File& file, double length, double bpm);
}
