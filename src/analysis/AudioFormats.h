#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>

namespace AudioFormats
{
// The extensions a song file goes by, lower case and without the dot: what
// the open dialog offers and what a folder search picks up. Whatever its
// name, a file given by hand is still opened by its content (see open).
inline constexpr std::array<const char*, 7> songExtensions { "wav", "aif", "aiff", "aifc", "flac", "mp3", "m4a" };

// The song extensions as a file dialog's pattern: "*.wav;*.aif;…".
juce::String songPattern();

// Registers every format a song can arrive in: WAV, AIFF (with AIFC), FLAC,
// Ogg Vorbis, MP3 and M4A (AAC or ALAC).
void registerAll (juce::AudioFormatManager& manager);

// The one way the application opens a song. Tries the reader the file's
// extension names, then, when that refuses, every other format by the
// file's content (a renamed file opens as what it is). Null when nothing
// reads it, or when what reads it has no channels or more than 64, a sample
// rate outside 4000 to 768000 Hz or a length beyond a day: such headers are
// damage, not songs.
//
// A file that lost its end (a WAV, AIFF or FLAC whose data stops before its
// header's length, an MP3 or M4A whose packets stop before the length its
// container states) opens with the length it promises; presentLength tells
// how much of it is there, and everything past that reads as silence.
std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file);

// How many samples from the start of a reader made by `open` are really in
// the file: its lengthInSamples when the file is whole. WAV and AIFF: exact,
// from the file's size. FLAC: exact to the last frame that decodes. M4A:
// exact to the last packet that is there. MP3: to the frame (1152 samples);
// its promised length is exact when the encoder recorded its padding (LAME,
// FFmpeg) and may otherwise include up to two frames of it.
juce::int64 presentLength (const juce::AudioFormatReader& reader);
}
