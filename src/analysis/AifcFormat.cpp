#include "analysis/AifcFormat.h"

#include "analysis/AiffHeaderStream.h"

#include <memory>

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

// JUCE's reader parses the header through whichever stream it is given, so
// the comment and marker chunks are hidden on the way in.
juce::AudioFormatReader* AifcFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;

    auto filtered = std::make_unique<AiffHeaderStream> (stream);
    if (auto* reader = aiff.createReaderFor (filtered.get(), false))
    {
        filtered.release(); // the reader owns it now, and through it the source
        return reader;
    }
    if (! deleteStreamIfOpeningFails)
        filtered->releaseSource();
    return nullptr;
}

juce::MemoryMappedAudioFormatReader* AifcFormat::createMemoryMappedReader (const juce::File& file)
{
    // JUCE's reader takes the stream and deletes it once it has the header.
    return aiff.createMemoryMappedReader (new AiffHeaderFile (file));
}

juce::MemoryMappedAudioFormatReader* AifcFormat::createMemoryMappedReader (juce::FileInputStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    const auto file = stream->getFile();
    delete stream;
    return createMemoryMappedReader (file);
}

juce::AudioFormatWriter* AifcFormat::createWriterFor (juce::OutputStream* out, double sampleRate, unsigned int numChannels,
                                                      int bitsPerSample, const juce::StringPairArray& metadata,
                                                      int qualityOptionIndex)
{
    return aiff.createWriterFor (out, sampleRate, numChannels, bitsPerSample, metadata, qualityOptionIndex);
}
