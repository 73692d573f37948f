#include "analysis/AudioFormats.h"

#include "analysis/AifcFormat.h"
#include "analysis/PresentLength.h"
#include "analysis/TruncatedReader.h"

#if ! JUCE_MAC
 #include "analysis/FFmpegAudioFormat.h"
#endif

#include <cmath>

namespace AudioFormats
{
namespace
{
// Below 4 kHz nothing of a song's harmony survives; above 768 kHz no
// converter records. Headers outside that range are damage.
constexpr double lowestSampleRate = 4000.0;
constexpr double highestSampleRate = 768000.0;

// No song lasts a day; a longer length is a damaged header, and would
// overflow the arithmetic of the code that reads the song.
constexpr double longestLength = 24.0 * 60.0 * 60.0;

// Surround mixes have a dozen channels or two. JUCE's WAV reader takes a
// channel field of 0xffff as 2^32 - 1 channels, and its reading code then
// indexes arrays with that count turned negative.
constexpr unsigned int mostChannels = 64;

// No format stores more than 64 bits a sample. JUCE's AIFF reader takes a
// negative sample size as a huge one, and its read loop then moves zero
// frames a pass and never ends.
constexpr unsigned int mostBitsPerSample = 64;

bool isUsable (const juce::AudioFormatReader& reader)
{
    const auto rate = reader.sampleRate;
    return std::isfinite (rate) && rate >= lowestSampleRate && rate <= highestSampleRate
        && reader.numChannels > 0 && reader.numChannels <= mostChannels && reader.lengthInSamples >= 0
        && reader.bitsPerSample > 0 && reader.bitsPerSample <= mostBitsPerSample
        && (double) reader.lengthInSamples <= longestLength * rate;
}

// JUCE's WAV and AIFF readers decode 8, 16, 24 and 32-bit integers and
// 32-bit floats; other sample sizes (12 bits in 16-bit words, 64-bit floats)
// they would open and read as silence. Such files go to FFmpeg instead.
bool decodesItsSamples (juce::AudioFormat& format, const juce::AudioFormatReader& reader)
{
    if (dynamic_cast<juce::WavAudioFormat*> (&format) == nullptr && dynamic_cast<AifcFormat*> (&format) == nullptr)
        return true;
    const auto bits = reader.bitsPerSample;
    return reader.usesFloatingPointData ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

juce::int64 presentIn (juce::AudioFormat& format, const juce::File& file)
{
    if (dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr)
        return PresentLength::ofFlacFile (file);
    return PresentLength::ofMappableFile (format, file);
}

std::unique_ptr<juce::AudioFormatReader> openAs (juce::AudioFormat& format, const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr || ! isUsable (*reader) || ! decodesItsSamples (format, *reader))
        return {};

    // The FFmpeg reader knows where its packets end; the others are asked.
    // A file with none of its audio there has nothing to offer.
    const auto present = presentIn (format, file);
    if (present == 0)
        return {};
    if (present > 0 && present < reader->lengthInSamples)
        return std::make_unique<TruncatedReader> (std::move (reader), present);
    return reader;
}
} // namespace

void registerAll (juce::AudioFormatManager& manager)
{
    // Compressed formats come first: the manager hands a file to the first
    // format that claims its extension.
   #if JUCE_MAC
    manager.registerFormat (new juce::CoreAudioFormat(), false);
   #else
    // JUCE's own MP3 reader is left out on purpose: its lengths include the
    // encoder's delay and padding, and it would accept damaged files that
    // the FFmpeg reader refuses.
    manager.registerFormat (new FFmpegAudioFormat(), false);
   #endif

    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new AifcFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}

juce::String songPattern()
{
    juce::StringArray patterns;
    for (auto* extension : songExtensions)
        patterns.add (juce::String ("*.") + extension);
    return patterns.joinIntoString (";");
}

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::AudioFormatManager formats;
    registerAll (formats);

    // FFmpeg also reads WAV and AIFF, but only for what JUCE's readers of
    // those cannot decode: a WAV named .mp3 is still read as a WAV.
    std::unique_ptr<juce::AudioFormatReader> fallback;
    const auto tryFormat = [&] (juce::AudioFormat& format) -> std::unique_ptr<juce::AudioFormatReader> {
        auto reader = openAs (format, file);
       #if ! JUCE_MAC
        if (auto* ffmpeg = dynamic_cast<FFmpegReader*> (reader.get()); ffmpeg != nullptr && ffmpeg->isUncompressedContainer())
        {
            if (fallback == nullptr)
                fallback = std::move (reader);
            return {};
        }
       #endif
        return reader;
    };

    auto* named = formats.findFormatForFileExtension (file.getFileExtension());
    if (named != nullptr)
        if (auto reader = tryFormat (*named))
            return reader;

    for (auto* format : formats)
        if (format != named)
            if (auto reader = tryFormat (*format))
                return reader;

    return fallback;
}

juce::int64 presentLength (const juce::AudioFormatReader& reader)
{
    if (auto* truncated = dynamic_cast<const TruncatedReader*> (&reader))
        return truncated->presentLength();
   #if ! JUCE_MAC
    if (auto* ffmpeg = dynamic_cast<const FFmpegReader*> (&reader))
        return ffmpeg->presentLength();
   #endif
    return reader.lengthInSamples;
}
}
