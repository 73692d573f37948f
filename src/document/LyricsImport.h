#pragma once

#include <juce_core/juce_core.h>

// A lyrics file as the user has it: plain text, or LRC as players and lyric
// sites write it, in UTF-8 or in the encoding its maker's system used (GBK
// on Chinese Windows, UTF-16 from Notepad). LRC's extras are turned into
// what the lyrics editor holds: "[ti:…]" and "[ar:…]" become the title and
// the artist, "[offset:…]" moves every mark, a line with several marks (a
// chorus sung twice) becomes one line per mark in time order, and the other
// header tags are dropped. Otherwise lines, marks and order pass through as
// written; the file's last line break does not start another line.
namespace LyricsImport
{
    enum class Outcome { ok, unreadable, tooLarge, notText, undecodable, unknownEncoding };

    struct Result
    {
        Outcome outcome = Outcome::unreadable;
        juce::String lyrics;
        juce::String title, artist;   // empty when the file names none
        juce::String encoding;        // as found: "UTF-8", "GB18030", "UTF-16LE"…; empty when none was
    };

    // Lyrics files are small; anything bigger is not one.
    constexpr juce::int64 largestFile = 1024 * 1024;

    Result read (const juce::File& file);
    Result fromBytes (const void* data, size_t size);
    Result fromText (const juce::String& text);

    // The status line for a refused file, naming the encoding found; empty for ok.
    juce::String message (const Result&);
}
