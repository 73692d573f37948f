#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// JUCE's AIFF format reads AIFC files (uncompressed, byte-swapped or float
// data) but only claims ".aiff" and ".aif". This is the same format with
// ".aifc" added, so that such files are offered and opened by their name.
class AifcFormat : public juce::AudioFormat
{
public:
    AifcFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool canHandleFile (const juce::File&) override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File&) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream*) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadata,
                                              int qualityOptionIndex) override;

private:
    juce::AiffAudioFormat aiff;
};
