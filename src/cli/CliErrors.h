#pragma once

#include <juce_core/juce_core.h>

// Naming why a file could not be analysed or written the way the system
// names it: its own words for errno values, and whether a file that no
// reader opens is audio at all.
namespace CliErrors
{
    // The system's text for an errno value, in the user's language where the
    // system has it.
    juce::String system (int errorNumber);

    // Why `file` cannot be read, or empty when it opens for reading.
    juce::String unreadable (const juce::File& file);
    juce::String unreadable (const std::string& path);   // a path as bytes

    // True when the first bytes of a file are those of an audio container or
    // stream (RIFF/WAVE, AIFF, FLAC, Ogg, MP3, MP4): a file that starts so but
    // does not decode is damaged, anything else is not audio.
    bool looksLikeAudio (const void* head, size_t size);

    // The cause for a file that no audio reader opened (not one refused for
    // its length, whose message names its cause), followed by the app's own
    // message `refusal`.
    juce::String notOpened (const juce::File& file, const juce::String& refusal);
}
