/*
 * Renders test signals to disk, converts or truncates the results, and reads them back. A signal
 * goes through a JUCE writer first; the resulting file can then be passed to ffmpeg or cut short,
 * and opened as a reader. Writing and encoding problems are recorded as non-fatal test failures,
 * so the calling test carries on with whatever file is returned.
 */
#include "Fixtures.h"

#include "analysis/AudioFormats.h"

#include <gtest/gtest.h>

namespace fixtures
{
TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("vorla-analysis-test", ""))
{
    folder.createDirectory();
}

TempFolder::~TempFolder() { folder.deleteRecursively(); }

juce::File write (const juce::File& file, double sampleRate, int channels, juce::int64 length, const Signal& signal)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
    {
        ADD_FAILURE() << "no writer for " << file.getFileName();
        return {};
    }

    // A JUCE file stream starts at the end of an existing file, so old content has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
    // Picks the last entry of the format's quality list, or 0 when the list is empty.
    const auto quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() - 1;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (out.get(), sampleRate, (unsigned int) channels, 16, {}, quality));
    if (writer == nullptr)
    {
        ADD_FAILURE() << "cannot write " << file.getFileName();
        return {};
    }
    // The writer owns the stream from here on; until it exists, `out` frees the stream on the
    // early return.
    out.release();

    juce::AudioBuffer<float> block (channels, 8192);
    for (juce::int64 start = 0; start < length; start += block.getNumSamples())
    {
        // The last block may be partial: 10,000 samples are written as 8,192 and then 1,808.
        const auto count = (int) std::min<juce::int64> (block.getNumSamples(), length - start);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                block.setSample (c, i, signal (c, start + i));
        writer->writeFromAudioSampleBuffer (block, 0, count);
    }
    return file;
}

juce::File encode (const juce::File& source, const juce::File& target, const juce::StringArray& codecArguments)
{
    juce::StringArray command { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source.getFullPathName() };
    command.addArray (codecArguments);
    command.add (target.getFullPathName());

    juce::ChildProcess ffmpeg;
    if (! ffmpeg.start (command))
    {
        ADD_FAILURE() << "cannot start ffmpeg";
        return {};
    }
    // Reading until the output ends comes before asking for the exit code, so ffmpeg cannot stall
    // on a full pipe.
    const auto output = ffmpeg.readAllProcessOutput();
    if (ffmpeg.getExitCode() != 0 || ! target.existsAsFile())
        ADD_FAILURE() << command.joinIntoString (" ") << "\n" << output;
    return target;
}

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
{
    return AudioFormats::open (file);
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    // Holds the whole file in memory, and the length must fit an int.
    juce::AudioBuffer<float> all ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&all, 0, all.getNumSamples(), 0, true, true);
    return all;
}

juce::File firstBytes (const juce::File& source, const juce::File& target, juce::int64 count)
{
    juce::MemoryBlock data;
    source.loadFileAsData (data);
    // A count beyond the file's size copies all of it; a negative one leaves an empty file.
    target.replaceWithData (data.getData(), (size_t) juce::jlimit<juce::int64> (0, (juce::int64) data.getSize(), count));
    return target;
}
}
