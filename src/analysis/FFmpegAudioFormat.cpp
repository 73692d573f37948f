#include "analysis/FFmpegAudioFormat.h"

#include "analysis/FFmpegStream.h"

#include <algorithm>
#include <cstring>

namespace
{
// A jump ahead by less than this is decoded through rather than sought:
// seeking restarts the decoder several packets early anyway.
constexpr juce::int64 forwardDecodeLimit = 1 << 16;

// Large reads are served in pieces so that the window never grows with the
// size of a request.
constexpr int pieceLength = 1 << 16;
} // namespace

FFmpegAudioFormat::FFmpegAudioFormat()
    : juce::AudioFormat ("FFmpeg audio", juce::StringArray { ".mp3", ".m4a" })
{
}

juce::Array<int> FFmpegAudioFormat::getPossibleSampleRates() { return {}; }
juce::Array<int> FFmpegAudioFormat::getPossibleBitDepths()   { return {}; }
bool FFmpegAudioFormat::canDoStereo()  { return true; }
bool FFmpegAudioFormat::canDoMono()    { return true; }
bool FFmpegAudioFormat::isCompressed() { return true; }

juce::AudioFormatReader* FFmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    if (auto stream = FFmpegStream::open (*sourceStream))
        return new FFmpegReader (sourceStream, std::move (stream));

    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}

juce::AudioFormatWriter* FFmpegAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                             const juce::StringPairArray&, int)
{
    return nullptr;
}

//==============================================================================
FFmpegReader::FFmpegReader (juce::InputStream* source, std::unique_ptr<FFmpegStream> s)
    : juce::AudioFormatReader (source, "FFmpeg audio"), stream (std::move (s))
{
    sampleRate = stream->sampleRate();
    numChannels = (unsigned int) stream->numChannels();
    bitsPerSample = stream->bitsPerSample();
    lengthInSamples = stream->length();
    present = std::min (stream->presentLength(), lengthInSamples);
    uncompressedContainer = stream->isUncompressedContainer();
    usesFloatingPointData = true;
    window.setSize ((int) numChannels, 2 * pieceLength);
}

// The stream reads from the base class's input, which the base destructor
// deletes; the stream has to go first.
FFmpegReader::~FFmpegReader() { stream.reset(); }

bool FFmpegReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    const auto silence = [&] (int from, int count) {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::memset (destChannels[c] + from, 0, sizeof (float) * (size_t) count);
    };

    if (startSampleInFile < 0 && numSamples > 0)
    {
        const auto before = (int) std::min<juce::int64> (-startSampleInFile, numSamples);
        silence (startOffsetInDestBuffer, before);
        startOffsetInDestBuffer += before;
        startSampleInFile += before;
        numSamples -= before;
    }

    while (numSamples > 0)
    {
        const auto count = std::min (numSamples, pieceLength);
        const auto start = startSampleInFile;

        // Past the end of what the file holds there is nothing to decode.
        if (start >= present)
        {
            silence (startOffsetInDestBuffer, numSamples);
            break;
        }

        if (start < windowStart || start > windowStart + windowCount + forwardDecodeLimit)
            restartAt (start);

        dropBefore (start);
        decodeUntil (start + count);

        const auto available = (int) std::clamp<juce::int64> (windowStart + windowCount - start, 0, count);
        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* dest = reinterpret_cast<float*> (destChannels[c]);
            if (dest == nullptr)
                continue;
            dest += startOffsetInDestBuffer;

            const auto copied = c < (int) numChannels ? available : 0;
            if (copied > 0)
                std::memcpy (dest, window.getReadPointer (c, windowHead), sizeof (float) * (size_t) copied);
            std::memset (dest + copied, 0, sizeof (float) * (size_t) (count - copied));
        }

        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
    }

    return true;
}

void FFmpegReader::restartAt (juce::int64 sample)
{
    stream->seek (sample);
    ++seekCount;
    windowStart = sample;
    windowHead = 0;
    windowCount = 0;
    heldCount = 0;
    streamEnded = false;
}

void FFmpegReader::dropBefore (juce::int64 sample)
{
    if (sample <= windowStart)
        return;

    const auto drop = (int) std::min<juce::int64> (sample - windowStart, windowCount);
    windowHead += drop;
    windowCount -= drop;
    windowStart += drop;

    // Nothing left to keep: what the decoder delivers next up to `sample` is
    // skipped on arrival.
    if (windowCount == 0)
    {
        windowStart = sample;
        windowHead = 0;
    }
}

// Where the packets leave a gap (a packet that would not decode, or stamps
// that jump ahead), the window gets silence only as far as the read needs;
// the block after the gap waits until a read reaches it. The container's
// claims never decide how much is allocated.
bool FFmpegReader::decodeUntil (juce::int64 end)
{
    while (windowEnd() < end)
    {
        if (heldCount > 0)
        {
            appendSilence (std::min (heldStart, end));
            if (windowEnd() < heldStart)
                break;
            append (heldStart, held.getArrayOfReadPointers(), heldCount);
            heldCount = 0;
            continue;
        }

        if (streamEnded)
            break;

        FFmpegStream::Block block;
        if (! stream->next (block))
        {
            streamEnded = true;
            break;
        }
        decoded += block.numSamples;

        appendSilence (std::min (block.start, end));
        if (windowEnd() < block.start)
            hold (block);
        else
            append (block.start, block.channels, block.numSamples);
    }
    return windowEnd() >= end;
}

void FFmpegReader::hold (const FFmpegStream::Block& block)
{
    held.setSize ((int) numChannels, block.numSamples, false, false, true);
    for (int c = 0; c < (int) numChannels; ++c)
        held.copyFrom (c, 0, block.channels[c], block.numSamples);
    heldStart = block.start;
    heldCount = block.numSamples;
}

void FFmpegReader::appendSilence (juce::int64 until)
{
    const auto gap = (int) (std::min (until, lengthInSamples) - windowEnd());
    if (gap <= 0)
        return;

    makeRoom (gap);
    window.clear (windowHead + windowCount, gap);
    windowCount += gap;
}

// `start` never lies beyond the window's end: gaps are filled first.
void FFmpegReader::append (juce::int64 start, const float* const* channels, int count)
{
    const auto from = windowEnd();
    const auto end = std::min (start + count, lengthInSamples);
    if (end <= from || start > from)
        return;

    const auto length = (int) (end - from);
    const auto skip = (int) (from - start);
    makeRoom (length);
    for (int c = 0; c < (int) numChannels; ++c)
        window.copyFrom (c, windowHead + windowCount, channels[c] + skip, length);
    windowCount += length;
}

void FFmpegReader::makeRoom (int extra)
{
    if (windowHead + windowCount + extra <= window.getNumSamples())
        return;

    if (windowHead > 0)
    {
        for (int c = 0; c < (int) numChannels; ++c)
        {
            auto* data = window.getWritePointer (c);
            std::memmove (data, data + windowHead, sizeof (float) * (size_t) windowCount);
        }
        windowHead = 0;
    }

    if (windowCount + extra > window.getNumSamples())
        window.setSize ((int) numChannels, 2 * (windowCount + extra), true, false, true);
}
