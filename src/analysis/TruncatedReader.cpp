/*
 * Splits each read at `present`: samples before it come from the wrapped reader, the rest are set
 * to zero, while the format fields copied at construction keep the full declared length visible to
 * callers.
 */
#include "analysis/TruncatedReader.h"

#include <algorithm>
#include <cstring>

// `whole` is empty once `inner` has taken it, so the length is read through `inner`, which works
// because `inner` is declared before `present`.
TruncatedReader::TruncatedReader (std::unique_ptr<juce::AudioFormatReader> whole, juce::int64 presentLength)
    : juce::AudioFormatReader (nullptr, whole->getFormatName()),
      inner (std::move (whole)),
      present (std::clamp<juce::int64> (presentLength, 0, inner->lengthInSamples))
{
    sampleRate = inner->sampleRate;
    bitsPerSample = inner->bitsPerSample;
    lengthInSamples = inner->lengthInSamples;
    numChannels = inner->numChannels;
    usesFloatingPointData = inner->usesFloatingPointData;
    metadataValues = inner->metadataValues;
}

bool TruncatedReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    // With `present` at 1000, a read of 512 from 800 fetches 200 and zeroes 312; from 1200 the
    // negative difference clamps to 0.
    const auto there = (int) std::clamp<juce::int64> (present - startSampleInFile, 0, numSamples);
    auto ok = true;
    if (there > 0)
        ok = inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, there);

    // Both sample layouts a reader can use are 32 bits wide; zero is zero in both.
    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::memset (destChannels[c] + startOffsetInDestBuffer + there, 0,
                         sizeof (int) * (size_t) (numSamples - there));
    return ok;
}
