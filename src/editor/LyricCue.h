#pragma once

#include <juce_core/juce_core.h>

// A lyric line prepared for display on the timeline.
struct LyricCue
{
    double start = 0;      // seconds
    double end = 0;        // where the next cue begins, or the song's end
    juce::String text;
    bool untimed = false;  // the line had no time mark; its start was spread
};
