#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace AudioFormats
{
// Registers every format a song can arrive in: WAV, AIFF, FLAC, Ogg Vorbis,
// MP3 and M4A (AAC or ALAC). Every format manager of the application is set
// up through this, so that all of them open exactly the same files.
void registerAll (juce::AudioFormatManager& manager);
}
