#include "analysis/PresentLength.h"

#include <FLAC/stream_decoder.h>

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
FLAC__StreamDecoderWriteStatus ignoreAudio (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
{
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void ignoreErrors (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};
} // namespace

// A seek in libFLAC succeeds only when it decodes the frame holding the
// target sample, so seeking tells whether a sample is there. Halving the
// range takes about 25 seeks for a 15-minute song.
juce::int64 ofFlacFile (const juce::File& file)
{
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), ignoreAudio, nullptr,
                                           ignoreErrors, nullptr) != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
        return -1;

    const auto promised = (juce::int64) FLAC__stream_decoder_get_total_samples (decoder.get());
    const auto isThere = [&] (juce::int64 sample) {
        if (FLAC__stream_decoder_seek_absolute (decoder.get(), (FLAC__uint64) sample))
            return true;
        // A failed seek leaves the decoder unusable until it is flushed.
        if (! FLAC__stream_decoder_flush (decoder.get()))
            FLAC__stream_decoder_reset (decoder.get());
        return false;
    };

    // Without a stated length JUCE counted the frames itself: nothing is missing.
    if (promised <= 0)
        return -1;
    if (isThere (promised - 1))
        return promised;

    // Sample `low` - 1 is there (or low is 0), sample `high` is not.
    juce::int64 low = 0, high = promised - 1;
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        if (isThere (middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
}
