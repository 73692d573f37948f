/*
 * Reduces a song to its loudest absolute samples, one value per bin. compute reads the file in
 * pieces and passes them to an Accumulator, whose add measures one block at a time. When a sample
 * of another block arrives, flush spreads the finished block's peak over its bins; finish does the
 * same for the last block and hands the bins over.
 */
#include "engine/WaveformPeaks.h"
#include "analysis/AudioFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <stdexcept>

namespace WaveformPeaks
{
    void Accumulator::add (const float* const* channels, int channelCount, juce::int64 start, int count, juce::int64 songLength)
    {
        if (songLength <= 0)
            return;
        // The first piece fixes the length that all bins are reckoned from; a later songLength is
        // only checked for being positive.
        if (peaks.empty())
        {
            length = songLength;
            peaks.assign ((size_t) bins, 0.0f);
        }

        // Block by block, each stretch measured at once.
        for (int i = std::max (0, (int) std::min<juce::int64> (-start, count)); i < count;)
        {
            // With start = -100 the loop begins at i = 100, so this never goes below 0.
            const auto at = start + i;
            if (at >= length)
                break;
            if (at / blockSize != block)
            {
                flush();
                block = at / blockSize;
            }
            // A stretch ends with the piece, the block or the song: 512 samples from 8000 are
            // measured as 192 and then 320.
            const auto n = (int) std::min<juce::int64> (count - i, std::min ((block + 1) * blockSize, length) - at);
            for (int c = 0; c < std::min (channelCount, 2); ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (channels[c] + i, n);
                peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
            }
            i += n;
        }
    }

    void Accumulator::flush()
    {
        // No block is open before the first sample, when length may still be 0 and could not be
        // divided by.
        if (block < 0)
            return;
        const auto offset = block * blockSize;
        const auto n = std::min<juce::int64> (blockSize, length - offset);
        // In a song of 1200000 samples, block 0 covers bins 0 to 8 and block 1 bins 8 to 16; the
        // shared bin keeps the louder peak. The last block ends at exactly bins, hence the cap at
        // bins - 1.
        const auto first = (int) (offset * bins / length);
        const auto last = (int) std::min<juce::int64> ((offset + n) * bins / length, bins - 1);
        for (int bin = first; bin <= last; ++bin)
            peaks[(size_t) bin] = std::max (peaks[(size_t) bin], juce::jlimit (0.0f, 1.0f, peak));
        peak = 0.0f;
        block = -1;
    }

    std::vector<float> Accumulator::finish()
    {
        flush();
        return std::move (peaks);
    }

    std::vector<float> compute (const juce::File& file, const std::atomic<bool>& cancel)
    {
        auto reader = AudioFormats::open (file);
        if (reader == nullptr)
            return {};

        constexpr int blockSize = 8192;
        juce::AudioBuffer<float> buffer (2, blockSize);
        const juce::int64 length = reader->lengthInSamples;
        Accumulator peaks;

        for (juce::int64 offset = 0; offset < length; offset += blockSize)
        {
            if (cancel.load())
                throw std::runtime_error ("Cancelled");

            const int n = (int) std::min<juce::int64> (blockSize, length - offset);
            buffer.clear();
            // A failed read ends the loop, and the bins measured so far are still returned.
            if (! reader->read (&buffer, 0, n, offset, true, true))
                break;
            peaks.add (buffer.getArrayOfReadPointers(), 2, offset, n, length);
        }
        auto result = peaks.finish();
        // An opened file without samples gives a flat line, so that an empty result is left to
        // mean a file that could not be opened.
        if (result.empty())
            result.assign ((size_t) bins, 0.0f);
        return result;
    }
}
