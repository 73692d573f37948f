#pragma once

#include "analysis/FFmpegStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Reads MP3 and M4A (AAC or ALAC) through FFmpeg. Lengths leave out the
// encoder's priming and padding, so they match the audio that went into the
// encoder, and a read at any position returns the same samples as reading
// the file from the start. A file that lost its end opens with the length
// its container states, and reads as silence where the audio is missing.
// Files it cannot read (damaged in the middle, encrypted, not audio at all)
// get no reader.
class FFmpegAudioFormat : public juce::AudioFormat
{
public:
    FFmpegAudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    // Reading only: encoding is left to the tools that made the files.
    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;
};

// Keeps the most recently decoded stretch of the song, so that windows that
// overlap the previous read (as every analysis reads) decode each sample once,
// and seeks only when a read jumps backwards or far ahead.
class FFmpegReader : public juce::AudioFormatReader
{
public:
    FFmpegReader (juce::InputStream* source, std::unique_ptr<FFmpegStream> stream);
    ~FFmpegReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // Where the audio in the file ends: lengthInSamples unless the file was
    // cut off.
    juce::int64 presentLength() const { return present; }

    // A WAV or AIFF file: JUCE's own readers come first for those.
    bool isUncompressedContainer() const { return uncompressedContainer; }

    // What reading has cost so far, to check that a read pattern does not
    // decode the file over and over, and that the window stays its size.
    juce::int64 samplesDecoded() const { return decoded; }
    int seeks() const { return seekCount; }
    int windowCapacity() const { return window.getNumSamples(); }

private:
    void restartAt (juce::int64 sample);
    void dropBefore (juce::int64 sample);
    bool decodeUntil (juce::int64 end);
    void hold (const FFmpegStream::Block& block);
    void appendSilence (juce::int64 until);
    void append (juce::int64 start, const float* const* channels, int count);
    void makeRoom (int extra);
    juce::int64 windowEnd() const { return windowStart + windowCount; }

    std::unique_ptr<FFmpegStream> stream;

    // window holds samples [windowStart, windowStart + windowCount) at
    // indices [windowHead, windowHead + windowCount).
    juce::AudioBuffer<float> window;
    juce::int64 windowStart = 0;
    int windowHead = 0;
    int windowCount = 0;
    bool streamEnded = false;
    juce::int64 present = 0;
    bool uncompressedContainer = false;

    // A block decoded beyond a gap that the reads have not reached yet.
    juce::AudioBuffer<float> held;
    juce::int64 heldStart = 0;
    int heldCount = 0;

    juce::int64 decoded = 0;
    int seekCount = 0;
};
