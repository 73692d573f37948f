#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// One audio stream of a compressed file, demuxed and decoded by FFmpeg.
//
// Opening walks every packet once without decoding it. That gives exact
// sample positions for every packet, so the length leaves out the encoder's
// priming and padding exactly as FFmpeg's own trimming would, and a seek lands
// on a known packet instead of a position estimated from the bit rate.
//
// Positions are in output samples: sample 0 is the first sample of the song
// after the priming has been dropped. Blocks can start before 0 (priming) or
// run past length() (padding); the caller ignores what lies outside.
class FFmpegStream
{
public:
    struct Block
    {
        juce::int64 start = 0;
        int numSamples = 0;
        const float* const* channels = nullptr; // valid until the next call
    };

    // Reads from `input`, which must outlive the stream. Returns nullptr for
    // anything that is not an MP3 or MP4 container of decodable, unencrypted
    // audio, and for files damaged other than by losing their end.
    static std::unique_ptr<FFmpegStream> open (juce::InputStream& input);

    ~FFmpegStream();

    double sampleRate() const;
    int numChannels() const;
    unsigned int bitsPerSample() const;

    // The length the container states. When the file was cut off, the
    // packets end sooner: presentLength() is where the last one that is
    // there ends, and blocks stop there.
    juce::int64 length() const;
    juce::int64 presentLength() const;

    // True for WAV and AIFF, whose plain samples have readers of their own.
    bool isUncompressedContainer() const;

    // Moves the decoder so that the next blocks begin at or before `sample`,
    // far enough back for the decoder's state to have settled by then.
    void seek (juce::int64 sample);

    // Decodes the next block; false at the end of the stream. A packet that
    // fails to decode leaves a gap in the positions, never a shift.
    bool next (Block& block);

private:
    struct Impl;
    explicit FFmpegStream (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
