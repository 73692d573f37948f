// Songs arrive as files of any content under any of the names the app
// accepts. The first byte of an input picks the file name's extension, the
// rest is the file. The file is opened the way the app opens a song and read
// from start to end in blocks, then at a few random places, as playback and
// the analysis runs do.
#include "analysis/AudioFormats.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unistd.h>

namespace
{
const char* const extensions[] = { ".wav", ".aiff", ".aif", ".aifc", ".flac", ".mp3", ".m4a", ".ogg" };

// However long a file claims to be, the harness reads at most this much of
// it, so a huge claimed length costs time only up to here. Two minutes at
// 44.1 kHz; the reads past the real data are where damage shows.
constexpr juce::int64 readLimit = 44100 * 120;
constexpr int blockSize = 8192;

juce::File folder;

struct RemoveFolderAtExit
{
    ~RemoveFolderAtExit() { folder.deleteRecursively(); }
} removeFolderAtExit;

void readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 start, int count)
{
    buffer.clear();
    reader.read (&buffer, 0, count, start, true, true);

    // Touch what was read, so that anything uninitialised or out of bounds shows.
    volatile float sum = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        sum = sum + buffer.getMagnitude (ch, 0, count);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("vorla-audio-fuzz-" + juce::String ((int) getpid()));
    folder.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto file = folder.getChildFile (juce::String ("song") + extensions[data[0] % std::size (extensions)]);
    file.replaceWithData (data + 1, size - 1);

    auto reader = AudioFormats::open (file);

    if (reader != nullptr)
    {
        fuzz::require (reader->numChannels > 0 && reader->sampleRate >= 4000 && reader->sampleRate <= 768000,
                 "an opened song has channels and a plausible rate");
        const auto present = AudioFormats::presentLength (*reader);
        fuzz::require (present >= 0 && present <= reader->lengthInSamples, "what is there is at most what is promised");

        // Every reader of the app takes at most two channels.
        juce::AudioBuffer<float> buffer ((int) std::min (reader->numChannels, 2u), blockSize);
        const auto length = std::min (reader->lengthInSamples, readLimit);

        for (juce::int64 start = 0; start < length; start += blockSize)
            readBlock (*reader, buffer, start, (int) std::min<juce::int64> (blockSize, length - start));

        // Seeks back and past the end, as playback and the analysis runs make.
        juce::Random random ((juce::int64) size);
        for (int i = 0; i < 4; ++i)
        {
            const auto span = std::max<juce::int64> (reader->lengthInSamples, 0) + blockSize;
            readBlock (*reader, buffer, (random.nextInt64() & std::numeric_limits<juce::int64>::max()) % span, blockSize);
        }
        readBlock (*reader, buffer, 0, blockSize);
    }

    reader.reset();
    file.deleteFile();
    return 0;
}
