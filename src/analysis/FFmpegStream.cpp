#include "analysis/FFmpegStream.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
constexpr int ioBufferSize = 1 << 15;
constexpr int maxChannels = 64;

// How far before a seek target decoding restarts. MP3's bit reservoir can
// reach several frames back, and every codec needs its overlap from the
// frame before, so the first frames after a jump are decoded and thrown away.
constexpr size_t prerollPackets = 10;
constexpr juce::int64 prerollSamples = 8192;

// A decoder that cannot produce a single frame from the first packets is
// not reading audio, whatever the container claims.
constexpr int firstFrameAttempts = 16;

// No song lasts a day. A container or packet that claims more is damaged, and
// a length this large would overflow the arithmetic of everything that reads it.
constexpr juce::int64 longestPlausibleSeconds = 24 * 60 * 60;

// The containers this reader is for: MP3, MP4 (M4A) and the bare AAC stream
// some tools save as .m4a; and WAV and AIFF (AIFC), whose own readers are
// tried first and know only plain integer and 32-bit float samples: this one
// reads the rest of what those containers hold (mu-law, A-law, ADPCM, GSM,
// 64-bit float, sample sizes that are not whole bytes).
bool isWantedContainer (const AVInputFormat& format)
{
    const juce::String name (format.name);
    return name == "mp3" || name == "aac" || name.startsWith ("mov,") || name == "wav" || name == "aiff";
}

struct Packet
{
    int64_t filePosition;
    int64_t dts;
    juce::int64 start;   // in samples, counted from the first packet, priming included
};

int readInput (void* opaque, uint8_t* buffer, int size)
{
    auto& input = *static_cast<juce::InputStream*> (opaque);
    const auto count = input.read (buffer, size);
    return count > 0 ? count : AVERROR_EOF;
}

int64_t seekInput (void* opaque, int64_t offset, int whence)
{
    auto& input = *static_cast<juce::InputStream*> (opaque);
    const auto total = input.getTotalLength();
    whence &= ~AVSEEK_FORCE;

    if (whence == AVSEEK_SIZE)
        return total >= 0 ? total : AVERROR (ENOSYS);

    juce::int64 target = -1;
    if (whence == SEEK_SET)       target = offset;
    else if (whence == SEEK_CUR)  target = input.getPosition() + offset;
    else if (whence == SEEK_END && total >= 0) target = total + offset;

    if (target < 0 || ! input.setPosition (target))
        return AVERROR (EIO);
    return target;
}

juce::int64 toSamples (int64_t value, AVRational timeBase, int sampleRate)
{
    return av_rescale_q (value, timeBase, AVRational { 1, sampleRate });
}
} // namespace

struct FFmpegStream::Impl
{
    explicit Impl (juce::InputStream& in) : input (in) {}

    ~Impl()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        swr_free (&converter);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
        if (io != nullptr)
            av_freep (&io->buffer);
        avio_context_free (&io);
    }

    bool openContainer();
    bool openDecoder();
    bool scanPackets();
    bool endIsMissing (int64_t dataEnd, juce::int64& endPadding);
    bool decodeFirstFrame();

    void seekToPacket (size_t first);
    bool syncAfterSeek (int64_t filePosition);
    void restartFromTop();
    bool receiveFrame (int allowedFailures);
    bool deliverFrame (Block& block);

    juce::InputStream& input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    int converterFormat = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    int streamIndex = -1;
    int rate = 0;
    int channels = 0;

    std::vector<Packet> packets;                           // in demuxing order
    std::vector<std::pair<int64_t, size_t>> byFilePosition; // to recognise a packet after a seek
    bool filePositionsUsable = true;
    juce::int64 trimStart = 0;  // untrimmed position of output sample 0
    juce::int64 trimmedLength = 0;  // as the container states it
    juce::int64 presentLength = 0;  // as far as the packets in the file reach

    size_t nextOrdinal = 0;
    size_t firstWanted = 0;     // packets before it are read but not decoded
    bool synced = true;
    bool draining = false;
    bool pendingFrame = false;  // decoded while opening, not yet handed out
    juce::int64 lastEnd = 0;

    juce::AudioBuffer<float> converted;
    std::vector<const float*> planes;
    std::vector<uint8_t*> outputs;
};

bool FFmpegStream::Impl::openContainer()
{
    auto* buffer = static_cast<unsigned char*> (av_malloc (ioBufferSize));
    if (buffer == nullptr)
        return false;

    io = avio_alloc_context (buffer, ioBufferSize, 0, &input, readInput, nullptr, seekInput);
    if (io == nullptr)
    {
        av_free (buffer);
        return false;
    }

    // Weak guesses (a few bytes that happen to look like a frame header) are
    // how text and other non-audio files would slip through.
    const AVInputFormat* guessed = nullptr;
    const auto score = av_probe_input_buffer2 (io, &guessed, "", nullptr, 0, 0);
    if (score < AVPROBE_SCORE_RETRY || guessed == nullptr || ! isWantedContainer (*guessed))
        return false;

    format = avformat_alloc_context();
    if (format == nullptr)
        return false;
    format->pb = io;

    if (avformat_open_input (&format, "", guessed, nullptr) < 0)
        return false; // the context is freed and nulled on failure

    return avformat_find_stream_info (format, nullptr) >= 0;
}

bool FFmpegStream::Impl::openDecoder()
{
    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || decoder == nullptr)
        return false;

    for (unsigned int i = 0; i < format->nb_streams; ++i)
        if ((int) i != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;

    auto* stream = format->streams[streamIndex];
    if (av_stream_get_side_data (stream, AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr) != nullptr)
        return false;

    rate = stream->codecpar->sample_rate;
    channels = stream->codecpar->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0 || channels > maxChannels)
        return false;

    codec = avcodec_alloc_context3 (decoder);
    if (codec == nullptr || avcodec_parameters_to_context (codec, stream->codecpar) < 0)
        return false;

    // Positions come from the packet index, so the decoder must neither trim
    // priming nor move timestamps on its own.
    codec->pkt_timebase = AVRational { 1, rate };
    codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    codec->thread_count = 1;

    packet = av_packet_alloc();
    frame = av_frame_alloc();
    return packet != nullptr && frame != nullptr && avcodec_open2 (codec, decoder, nullptr) >= 0;
}

bool FFmpegStream::Impl::scanPackets()
{
    auto* stream = format->streams[streamIndex];
    const auto mostSamples = longestPlausibleSeconds * rate;
    juce::int64 position = 0, trailingDiscard = 0, longest = 0, firstStamp = 0;
    int64_t dataEnd = 0;
    bool startFound = false;

    for (;;)
    {
        // A read error or a packet cut short means the file ends inside its
        // data: what came before is the audio that is there.
        const auto result = av_read_frame (format, packet);
        if (result < 0)
            break;

        const std::unique_ptr<AVPacket, decltype (&av_packet_unref)> unref (packet, av_packet_unref);

        if (packet->stream_index != streamIndex)
            continue;

        if (av_packet_get_side_data (packet, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr)
            return false;
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0)
            break;

        auto duration = packet->duration > 0 ? toSamples (packet->duration, stream->time_base, rate)
                                             : (juce::int64) stream->codecpar->frame_size;
        if (duration <= 0 || duration > mostSamples - position)
            return false;

        juce::int64 skip = 0, discard = 0;
        size_t sideSize = 0;
        if (auto* side = av_packet_get_side_data (packet, AV_PKT_DATA_SKIP_SAMPLES, &sideSize); side != nullptr && sideSize >= 10)
        {
            skip = juce::ByteOrder::littleEndianInt (side);
            discard = juce::ByteOrder::littleEndianInt (side + 4);
        }

        if (packets.empty())
        {
            const auto stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            firstStamp = stamp != AV_NOPTS_VALUE ? toSamples (stamp, stream->time_base, rate) : 0;
        }

        // Output starts where FFmpeg's own trimming would start it: after the
        // packets the container marks as lying before the song, and after the
        // priming the demuxer asks the first kept packet to skip.
        if (! startFound && (packet->flags & AV_PKT_FLAG_DISCARD) == 0)
        {
            trimStart = position + skip;
            startFound = true;
        }
        trailingDiscard += discard;

        if (packet->pos < 0)
            filePositionsUsable = false;
        else
            dataEnd = std::max (dataEnd, packet->pos + (int64_t) packet->size);

        packets.push_back ({ packet->pos, packet->dts, position });
        position += duration;
        longest = std::max (longest, duration);
    }

    presentLength = position - trimStart - trailingDiscard;
    if (! startFound || presentLength <= 0)
        return false;
    trimmedLength = presentLength;

    // A container that states its length (an MP3's Xing frame count, an
    // MP4's sample table) but whose packets end short of it lost its end, or
    // lost packets on the way. Stamps count from the container's zero, which
    // for both is where the stated duration starts.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0
        && format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM)
    {
        // Both limited to a day and a sample, so that damaged values cannot
        // overflow the difference, and a stated day is still refused.
        const auto stated = std::min (toSamples (stream->duration, stream->time_base, rate), mostSamples + 1);
        const auto missing = stated - (std::clamp (firstStamp, -mostSamples, mostSamples) + position);
        if (missing > 4 * longest)
        {
            juce::int64 endPadding = 0;
            if (stated > mostSamples || ! endIsMissing (dataEnd, endPadding))
                return false;

            // FFmpeg drops the padding less the 529 samples of the MP3
            // decoder's delay, which its priming already counts.
            trimmedLength = presentLength + std::max<juce::int64> (missing - std::max<juce::int64> (endPadding - 529, 0), 0);
        }
    }

    if (filePositionsUsable)
    {
        byFilePosition.reserve (packets.size());
        for (size_t i = 0; i < packets.size(); ++i)
            byFilePosition.emplace_back (packets[i].filePosition, i);
        std::sort (byFilePosition.begin(), byFilePosition.end());
        const auto duplicate = std::adjacent_find (byFilePosition.begin(), byFilePosition.end(),
                                                   [] (auto& a, auto& b) { return a.first == b.first; });
        filePositionsUsable = duplicate == byFilePosition.end();
    }

    return true;
}

// Packets can go missing in two ways that look alike from the packets alone:
// the file was cut off, or its middle was damaged. Only the first keeps the
// time of every packet that is left. An MP4 places every packet by its index,
// so whatever is missing, the rest keeps its time. An MP3 is timed by
// counting frames, so it counts as cut off only when the file is shorter than
// the byte count its Xing, Info or VBRI header gives. Sets `endPadding` to
// what the encoder added at the end, as far as the header tells.
bool FFmpegStream::Impl::endIsMissing (int64_t dataEnd, juce::int64& endPadding)
{
    endPadding = 0;
    if (juce::String (format->iformat->name) != "mp3")
        return true;

    if (packets.empty() || packets.front().filePosition < 0)
        return false;

    const auto firstPacket = packets.front().filePosition;
    const auto from = std::max<int64_t> (0, firstPacket - 4096);
    std::vector<uint8_t> bytes ((size_t) (firstPacket - from));
    if (bytes.size() < 48 || avio_seek (io, from, SEEK_SET) < 0
        || avio_read (io, bytes.data(), (int) bytes.size()) != (int) bytes.size())
        return false;

    const auto fileSize = avio_size (io);
    const auto isFrameStart = [&] (size_t i) { return bytes[i] == 0xff && (bytes[i + 1] & 0xe0) == 0xe0; };
    const auto tagAt = [&] (size_t i, const char* tag) { return i + 4 <= bytes.size() && std::memcmp (bytes.data() + i, tag, 4) == 0; };

    // The header sits in the frame just before the first packet; its tag
    // follows the frame header and side information (9, 17 or 32 bytes).
    for (size_t i = bytes.size() - 16; i-- > 13;)
    {
        juce::int64 stated = -1;
        size_t headerFrame = 0;
        if (tagAt (i, "Xing") || tagAt (i, "Info"))
        {
            for (const size_t offset : { size_t { 13 }, size_t { 21 }, size_t { 36 } })
                if (i >= offset && isFrameStart (i - offset))
                {
                    const auto flags = juce::ByteOrder::bigEndianInt (bytes.data() + i + 4);
                    const auto field = i + 8 + ((flags & 1) != 0 ? 4 : 0);
                    if ((flags & 2) != 0)
                    {
                        stated = juce::ByteOrder::bigEndianInt (bytes.data() + field);
                        headerFrame = i - offset;
                    }

                    // LAME's extension (also written by FFmpeg) follows the
                    // optional fields; 21 bytes into it are 12 bits of
                    // priming and 12 bits of padding.
                    const auto extension = field + ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0)
                                         + ((flags & 8) != 0 ? 4 : 0);
                    if ((tagAt (extension, "LAME") || tagAt (extension, "Lavf") || tagAt (extension, "Lavc"))
                        && extension + 24 <= bytes.size())
                        endPadding = ((bytes[extension + 22] & 0x0f) << 8) | bytes[extension + 23];
                    break;
                }
        }
        else if (tagAt (i, "VBRI") && i >= 36 && isFrameStart (i - 36))
        {
            stated = juce::ByteOrder::bigEndianInt (bytes.data() + i + 10);
            headerFrame = i - 36;
        }

        if (stated > 0)
            return fileSize >= 0 && fileSize - (from + (int64_t) headerFrame) < stated && dataEnd >= fileSize - 4096;
    }
    return false;
}

bool FFmpegStream::Impl::decodeFirstFrame()
{
    seekToPacket (0);
    pendingFrame = receiveFrame (firstFrameAttempts);
    return pendingFrame;
}

void FFmpegStream::Impl::seekToPacket (size_t first)
{
    if (! filePositionsUsable)
        first = 0; // without positions a packet can only be recognised by counting from the start

    avcodec_flush_buffers (codec);
    draining = false;
    pendingFrame = false;
    firstWanted = first;

    const auto& target = packets[first];
    if (filePositionsUsable && (format->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0)
        av_seek_frame (format, -1, target.filePosition, AVSEEK_FLAG_BYTE);
    else
        av_seek_frame (format, streamIndex, target.dts, AVSEEK_FLAG_BACKWARD);

    synced = ! filePositionsUsable;
    nextOrdinal = 0;
    lastEnd = target.start - trimStart;
}

// After a seek the demuxer's timestamps are estimates (an MP3 has no index),
// so the first packet is identified by where it sits in the file.
bool FFmpegStream::Impl::syncAfterSeek (int64_t filePosition)
{
    const auto found = std::lower_bound (byFilePosition.begin(), byFilePosition.end(),
                                         std::make_pair (filePosition, size_t { 0 }));
    if (found == byFilePosition.end() || found->first != filePosition)
        return false;

    if (found->second > firstWanted)
    {
        restartFromTop();
        return false;
    }

    nextOrdinal = found->second;
    synced = true;
    return true;
}

// The fallback when a seek lands past the wanted packet or on packets that
// cannot be recognised: read from the first packet and count.
void FFmpegStream::Impl::restartFromTop()
{
    const auto wanted = firstWanted;
    seekToPacket (0);
    firstWanted = wanted;
    synced = true;
    nextOrdinal = 0;
}

bool FFmpegStream::Impl::receiveFrame (int allowedFailures)
{
    for (;;)
    {
        const auto received = avcodec_receive_frame (codec, frame);
        if (received == 0)
            return true;
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR (EAGAIN) && --allowedFailures == 0)
            return false;
        if (draining)
            return false;

        if (av_read_frame (format, packet) < 0)
        {
            if (! synced)
            {
                restartFromTop();
                continue;
            }
            draining = true;
            avcodec_send_packet (codec, nullptr);
            continue;
        }

        const std::unique_ptr<AVPacket, decltype (&av_packet_unref)> unref (packet, av_packet_unref);

        if (packet->stream_index != streamIndex)
            continue;
        if (! synced && ! syncAfterSeek (packet->pos))
            continue;

        const auto ordinal = nextOrdinal++;
        if (ordinal >= packets.size() || ordinal < firstWanted)
            continue;

        // The packet's place in the index is its timestamp from here on; the
        // decoder copies it to the frame it makes.
        packet->pts = packet->dts = packets[ordinal].start;
        packet->flags &= ~AV_PKT_FLAG_DISCARD;

        const auto sent = avcodec_send_packet (codec, packet);
        if (sent < 0 && sent != AVERROR (EAGAIN) && --allowedFailures == 0)
            return false;
    }
}

bool FFmpegStream::Impl::deliverFrame (Block& block)
{
    const auto count = frame->nb_samples;
    if (count <= 0 || frame->ch_layout.nb_channels != channels || frame->sample_rate != rate)
        return false;

    const auto stamp = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->pkt_dts;
    block.start = stamp != AV_NOPTS_VALUE ? stamp - trimStart : lastEnd;
    block.numSamples = count;
    lastEnd = block.start + count;

    planes.resize ((size_t) channels);

    if (frame->format == AV_SAMPLE_FMT_FLTP)
    {
        for (int c = 0; c < channels; ++c)
            planes[(size_t) c] = reinterpret_cast<const float*> (frame->extended_data[c]);
    }
    else
    {
        if (converter == nullptr || converterFormat != frame->format)
        {
            swr_free (&converter);
            if (swr_alloc_set_opts2 (&converter, &frame->ch_layout, AV_SAMPLE_FMT_FLTP, rate,
                                     &frame->ch_layout, (AVSampleFormat) frame->format, rate, 0, nullptr) < 0
                || swr_init (converter) < 0)
            {
                swr_free (&converter);
                return false;
            }
            converterFormat = frame->format;
        }

        converted.setSize (channels, count, false, false, true);
        outputs.resize ((size_t) channels);
        for (int c = 0; c < channels; ++c)
            outputs[(size_t) c] = reinterpret_cast<uint8_t*> (converted.getWritePointer (c));
        const auto made = swr_convert (converter, outputs.data(), count,
                                       const_cast<const uint8_t**> (frame->extended_data), count);
        if (made != count)
            return false;

        for (int c = 0; c < channels; ++c)
            planes[(size_t) c] = converted.getReadPointer (c);
    }

    block.channels = planes.data();
    return true;
}

//==============================================================================
FFmpegStream::FFmpegStream (std::unique_ptr<Impl> i) : impl (std::move (i)) {}
FFmpegStream::~FFmpegStream() = default;

std::unique_ptr<FFmpegStream> FFmpegStream::open (juce::InputStream& input)
{
    // Decoding problems are handled here; nothing of FFmpeg's should reach
    // the terminal.
    static std::once_flag quiet;
    std::call_once (quiet, [] { av_log_set_level (AV_LOG_QUIET); });

    auto impl = std::make_unique<Impl> (input);
    if (! impl->openContainer() || ! impl->openDecoder() || ! impl->scanPackets() || ! impl->decodeFirstFrame())
        return nullptr;

    return std::unique_ptr<FFmpegStream> (new FFmpegStream (std::move (impl)));
}

double FFmpegStream::sampleRate() const        { return (double) impl->rate; }
int FFmpegStream::numChannels() const          { return impl->channels; }
unsigned int FFmpegStream::bitsPerSample() const { return 32; }
juce::int64 FFmpegStream::length() const       { return impl->trimmedLength; }
juce::int64 FFmpegStream::presentLength() const { return impl->presentLength; }
bool FFmpegStream::isUncompressedContainer() const
{
    const juce::String name (impl->format->iformat->name);
    return name == "wav" || name == "aiff";
}

void FFmpegStream::seek (juce::int64 sample)
{
    auto& packets = impl->packets;
    const auto target = sample + impl->trimStart;
    auto after = std::upper_bound (packets.begin(), packets.end(), target,
                                   [] (juce::int64 t, const Packet& p) { return t < p.start; });
    auto wanted = (size_t) std::max<std::ptrdiff_t> (0, (after - packets.begin()) - 1);

    auto first = wanted;
    while (first > 0 && (wanted - first < prerollPackets || packets[wanted].start - packets[first].start < prerollSamples))
        --first;

    impl->seekToPacket (first);
}

bool FFmpegStream::next (Block& block)
{
    for (;;)
    {
        if (impl->pendingFrame)
            impl->pendingFrame = false;
        else if (! impl->receiveFrame (std::numeric_limits<int>::max()))
            return false;

        if (impl->deliverFrame (block))
            return true;
    }
}
