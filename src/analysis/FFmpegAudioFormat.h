#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

class FFmpegStream;

// Reads MP3 and M4A (AAC or ALAC) through FFmpeg. Lengths leave out the
// encoder's priming and padding, so they match the audio that went into the
// encoder, and a read at any position returns the same samples as reading
// the file from the start. Files it cannot read completely (damaged, cut
// short, encrypted, not audio at all) get no reader.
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

    // What reading has cost so far, to check that a read pattern does not
    // decode the file over and over.
    juce::int64 samplesDecoded() const { return decoded; }
    int seeks() const { return seekCount; }

private:
    void restartAt (juce::int64 sample);
    void dropBefore (juce::int64 sample);
    bool decodeUntil (juce::int64 end);
    void append (juce::int64 start, const float* const* channels, int count);
    void makeRoom (int extra);

    std::unique_ptr<FFmpegStream> stream;

    // window holds samples [windowStart, windowStart + windowCount) at
    // indices [windowHead, windowHead + windowCount).
    juce::AudioBuffer<float> window;
    juce::int64 windowStart = 0;
    int windowHead = 0;
    int windowCount = 0;
    bool streamEnded = false;

    juce::int64 decoded = 0;
    int seekCount = 0;
};
