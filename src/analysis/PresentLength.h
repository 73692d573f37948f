#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// How many samples of a song are really in its file, for formats whose
// header states a length that the data may not reach.
namespace PresentLength
{
// Formats whose samples sit at fixed places in the file (WAV, AIFF): from the
// file's size, without reading the data. -1 when the format has no such layout.
juce::int64 ofMappableFile (juce::AudioFormat& format, const juce::File& file);

// A FLAC file: up to the end of the last frame that decodes, found by
// seeking, so only a few frames are decoded. 0 when libFLAC finds no stream
// in the file; -1 when the stream states no length (its reader counts).
juce::int64 ofFlacFile (const juce::File& file);
}
