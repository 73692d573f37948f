#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A reader of a file that lost its end. It keeps the length the file's
// header promises, reads the samples that are there through the format's own
// reader, and serves silence from there on without asking that reader: past
// the end of its data a format's reader may return anything, and FLAC's
// stops working after a seek it cannot finish.
class TruncatedReader : public juce::AudioFormatReader
{
public:
    TruncatedReader (std::unique_ptr<juce::AudioFormatReader> whole, juce::int64 presentLength);

    juce::int64 presentLength() const { return present; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> inner;
    juce::int64 present;
};
