#include "analysis/AifcFormat.h"

AifcFormat::AifcFormat()
    : juce::AudioFormat ("AIFF file", juce::StringArray { ".aiff", ".aif", ".aifc" })
{
}

juce::Array<int> AifcFormat::getPossibleSampleRates() { return aiff.getPossibleSampleRates(); }
juce::Array<int> AifcFormat::getPossibleBitDepths()   { return aiff.getPossibleBitDepths(); }
bool AifcFormat::canDoStereo() { return aiff.canDoStereo(); }
bool AifcFormat::canDoMono()   { return aiff.canDoMono(); }

// JUCE's AIFF format also looks at the Mac file type; keep that, and add the extension.
bool AifcFormat::canHandleFile (const juce::File& file)
{
    return juce::AudioFormat::canHandleFile (file) || aiff.canHandleFile (file);
}

juce::AudioFormatReader* AifcFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    return aiff.createReaderFor (stream, deleteStreamIfOpeningFails);
}

juce::MemoryMappedAudioFormatReader* AifcFormat::createMemoryMappedReader (const juce::File& file)
{
    return aiff.createMemoryMappedReader (file);
}

juce::MemoryMappedAudioFormatReader* AifcFormat::createMemoryMappedReader (juce::FileInputStream* stream)
{
    return aiff.createMemoryMappedReader (stream);
}

juce::AudioFormatWriter* AifcFormat::createWriterFor (juce::OutputStream* out, double sampleRate, unsigned int numChannels,
                                                      int bitsPerSample, const juce::StringPairArray& metadata,
                                                      int qualityOptionIndex)
{
    return aiff.createWriterFor (out, sampleRate, numChannels, bitsPerSample, metadata, qualityOptionIndex);
}
