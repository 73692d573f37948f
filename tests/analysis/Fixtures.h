#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// Audio files made on the spot for the tests: written with JUCE, encoded
// with the ffmpeg command-line tool, in a folder that goes away afterwards.
namespace fixtures
{
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

using Signal = std::function<float (int channel, juce::int64 sample)>;

// A 16-bit file in the format that `file`'s extension names (wav, aiff, flac, ogg).
juce::File write (const juce::File& file, double sampleRate, int channels, juce::int64 length, const Signal& signal);

// ffmpeg -i source <codec arguments> target; fails the test when ffmpeg does.
juce::File encode (const juce::File& source, const juce::File& target, const juce::StringArray& codecArguments);

// Opens through the same formats as the application.
std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file);

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader);

// A copy of the first `count` bytes of `source`, as a cut-off download leaves it.
juce::File firstBytes (const juce::File& source, const juce::File& target, juce::int64 count);
}
