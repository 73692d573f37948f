#include "engine/WaveformPeaks.h"
#include "analysis/AudioFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <stdexcept>

namespace WaveformPeaks
{
    std::vector<float> compute (const juce::File& file, const std::atomic<bool>& cancel)
    {
        auto reader = AudioFormats::open (file);
        if (reader == nullptr)
            return {};

        constexpr int blockSize = 8192;
        std::vector<float> peaks ((size_t) bins, 0.0f);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const juce::int64 length = reader->lengthInSamples;

        for (juce::int64 offset = 0; offset < length; offset += blockSize)
        {
            if (cancel.load())
                throw std::runtime_error ("Cancelled");

            const int n = (int) std::min<juce::int64> (blockSize, length - offset);
            buffer.clear();
            if (! reader->read (&buffer, 0, n, offset, true, true))
                break;

            float peak = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto range = buffer.findMinMax (ch, 0, n);
                peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
            }
            peak = juce::jlimit (0.0f, 1.0f, peak);

            const auto first = (int) (offset * bins / length);
            const auto last = (int) std::min<juce::int64> ((offset + n) * bins / length, bins - 1);
            for (int bin = first; bin <= last; ++bin)
                peaks[(size_t) bin] = std::max (peaks[(size_t) bin], peak);
        }
        return peaks;
    }
}
