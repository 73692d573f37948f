#pragma once

#include "document/ChordDocument.h"

#include <juce_data_structures/juce_data_structures.h>
#include <vector>

// Where a song of the music list stands. Sessions store it as a code that
// never changes ("waiting", "analysing", "analysed", "failed"); the list
// shows its Chinese text, which may be reworded.
enum class TrackStatus
{
    waiting,
    analysing,
    analysed,
    failed
};

namespace TrackStatusText
{
    // "待分析", "分析中", "已分析", "失败": what the music list shows.
    juce::String shown (TrackStatus);

    // The code a session stores.
    juce::String code (TrackStatus);

    // A saved status: a code, or the Chinese text that older sessions stored
    // in its place. Anything else (or nothing) is waiting.
    TrackStatus read (const juce::String& saved);
}

// One song of the music list. Copied whole, like the document it carries.
struct LibraryTrack
{
    juce::String id = juce::Uuid().toString();
    TrackStatus status = TrackStatus::waiting;
    juce::String message;
    ChordDocument document;
    std::vector<float> peaks;
    // The practice speed the song plays at (1 = its own), kept for the song
    // rather than for the analysis.
    double speed = 1.0;

    // A speed as the song may keep it: 0.25..1.5 in whole percent; anything
    // not a number is the song's own speed.
    static double practiceSpeed (double fraction);

    // Equal when the saved form is the same: the peaks compare as the bytes
    // they are saved as, the document by its values.
    bool operator== (const LibraryTrack& other) const;
    bool operator!= (const LibraryTrack& other) const { return ! operator== (other); }

    // The track as a "TRACK" tree of the saved session, and back. Loading
    // repairs what it cannot use instead of refusing the track.
    juce::ValueTree save() const;
    static LibraryTrack load (const juce::ValueTree& tree);
};
