#pragma once

#include <juce_core/juce_core.h>

// A lyrics file as the user has it: plain text, or LRC as players and lyric
// sites write it. LRC's extras are turned into what the lyrics editor holds:
// "[ti:…]" and "[ar:…]" become the title and the artist, "[offset:…]" moves
// every mark, a line with several marks (a chorus sung twice) becomes one
// line per mark in time order, and the other header tags are dropped. Plain
// text passes through unchanged.
namespace LyricsImport
{
    enum class Outcome { ok, unreadable, tooLarge, notText, notUtf8 };

    struct Result
    {
        Outcome outcome = Outcome::unreadable;
        juce::String lyrics;
        juce::String title, artist;   // empty when the file names none
    };

    // Lyrics files are small; anything bigger is not one.
    constexpr juce::int64 largestFile = 1024 * 1024;

    Result read (const juce::File& file);
    Result fromBytes (const void* data, size_t size);
    Result fromText (const juce::String& text);

    // The status line for a refused file; empty for ok.
    juce::String message (Outcome);
}
