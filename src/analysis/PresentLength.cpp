#include "analysis/PresentLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <memory>

namespace PresentLength
{
// Mapping a file covers only the bytes that exist, and the reader counts the
// samples of the mapped part; mapping is a page-table operation, nothing is read.
juce::int64 ofMappableFile (juce::AudioFormat& format, const juce::File& file)
{
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
    if (mapped == nullptr)
        return -1;
    if (! mapped->mapEntireFile())
        return 0;
    return mapped->getMappedSection().getEnd();
}

namespace
{
struct Seen
{
    juce::int64 frameEnd = 0;     // where the last frame the decoder delivered ends
    juce::int64 longestFrame = 1; // as the stream's header states it
};

FLAC__StreamDecoderWriteStatus noteFrameEnd (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const[], void* seen)
{
    static_cast<Seen*> (seen)->frameEnd = (juce::int64) frame->header.number.sample_number + frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void noteFrameLength (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* seen)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<Seen*> (seen)->longestFrame = std::max<juce::int64> (1, metadata->data.stream_info.max_blocksize);
}

void ignoreErrors (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};
} // namespace

// A seek in libFLAC succeeds only when it decodes the frame holding the
// target sample, and delivers that frame, so seeking tells whether a sample
// is there and where its frame ends. Halving the range between the end of a
// frame that is there and a sample that is not takes about 15 seeks for a
// 15-minute song (a few milliseconds for a whole file, some tens when cut);
// the last ones try the frame right after the known end.
juce::int64 ofFlacFile (const juce::File& file)
{
    Seen seen;
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr)
        return -1;

    // What libFLAC, reading the file itself, cannot make sense of is not
    // handed to JUCE's reader either: its seeks, on data libFLAC finds no
    // frame in, can loop for ever.
    if (FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), noteFrameEnd,
                                        noteFrameLength, ignoreErrors, &seen) != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
        return 0;

    // Without a stated length JUCE counted the frames itself: nothing is missing.
    const auto promised = (juce::int64) FLAC__stream_decoder_get_total_samples (decoder.get());
    if (promised <= 0)
        return -1;

    // The end of the frame holding `sample`, or -1 when it is not there.
    const auto endOfFrameAt = [&] (juce::int64 sample) -> juce::int64 {
        seen.frameEnd = -1;
        if (FLAC__stream_decoder_seek_absolute (decoder.get(), (FLAC__uint64) sample) && seen.frameEnd > sample)
            return seen.frameEnd;
        // A failed seek leaves the decoder unusable until it is flushed.
        if (! FLAC__stream_decoder_flush (decoder.get()))
            FLAC__stream_decoder_reset (decoder.get());
        return -1;
    };

    // Every sample before `there` is there (it is the end of a frame), and
    // sample `missing` is not. The search never starts at the promised end:
    // in a cut file libFLAC takes long to give up on a seek there.
    const auto frameLength = seen.longestFrame;
    juce::int64 there = 0, missing = promised;
    while (there < missing)
    {
        const auto probe = missing - there > 2 * frameLength ? there + (missing - there) / 2 : there;
        const auto end = endOfFrameAt (probe);
        if (end > 0)
            there = std::min (end, missing);
        else if (probe == there)
            break;
        else
            missing = probe;
    }
    return there;
}
}
