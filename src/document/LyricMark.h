#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The time marks in front of lyric lines, read one way wherever lyrics come
// from: typed into the editor, stored in a song's file or imported from LRC.
namespace LyricMark
{
    // The time in seconds that a mark's text (what stands between "[" and
    // "]") names: digits, one ":", then digits and dots. Either side may be
    // empty ("[:07.5]" is 7.5 s); the seconds are the longest leading decimal
    // number ("12.3.4" reads as 12.3, "." as 0); the minutes are read as a
    // double, so a run of digits too long for an integer is just late, never
    // an overflow. Empty for any other text: "intro", "ti:Song", " 00:12",
    // "1:2:3", "-1:00".
    std::optional<double> read (const juce::String& text);
}
