/*
 * Reads a song once, in blocks of mono at 11025 Hz, and gathers what the tempo is judged from.
 * Each block feeds a bass envelope, sums of energy and level, and beat detectors for the whole
 * song and for its halves. The envelope and the detectors carry state from block to block, so the
 * blocks must go through in order. Only after the last one are the detectors asked for their tempi
 * and everything handed to judge.
 */
#include "analysis/Tempo.h"

#include "analysis/AudioFormats.h"
#include "analysis/TempoSettings.h"

#include <soundtouch/BPMDetect.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace TempoAnalysis
{
namespace
{
using namespace Settings;

[[noreturn]] void fail (const char* message) { throw std::runtime_error (message); }

// The song's running bass envelope; its state carries across blocks.
struct Envelope
{
    void add (float x)
    {
        y += (x - y) * envelopeCoefficient;
        accumulator += y * y;
        // One value per 128 samples, about 11.6 ms: the root mean square of the filtered signal. A
        // frame left incomplete at the song's end is dropped.
        if (++count == envelopeFrame)
        {
            values.push_back (std::sqrt (accumulator / envelopeFrame));
            accumulator = 0.0;
            count = 0;
        }
    }

    std::vector<double> values;
    double y = 0.0, accumulator = 0.0;
    int count = 0;
};

// Reads block `start` (in 11025 Hz samples) into `out`: linear
// interpolation between the file's samples, channels averaged.
void readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, double ratio,
                juce::int64 start, int count, float* out)
{
    // Worked out from the block's start each time, so rounding does not build up over a song. At
    // 48000 Hz block start 4096 falls at 17832.93: reading begins at sample 17832 and the offset
    // is 0.93.
    const auto position = (double) start * ratio;
    const auto first = std::floor (position);

    buffer.clear();
    if (! reader.read (&buffer, 0, buffer.getNumSamples(), (juce::int64) first, true, true))
        buffer.clear(); // a failed read leaves the block silent

    const auto channels = buffer.getNumChannels();
    const auto offset = position - first;
    for (int i = 0; i < count; ++i)
    {
        const auto x = offset + i * ratio;
        const auto index = (int) x;
        const auto f = (float) (x - index);
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const auto* data = buffer.getReadPointer (c);
            sum += data[index] * (1.0f - f) + data[index + 1] * f;
        }
        out[i] = sum / (float) channels;
    }
}
} // namespace

Result run (const juce::File& file, const std::atomic<bool>& cancel, std::atomic<float>* progress)
{
    auto reader = AudioFormats::open (file);
    // The negated comparison also turns away a rate that is not a number.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate) || reader->numChannels == 0 || reader->lengthInSamples < 0)
        fail ("无法读取原音频进行BPM分析。");

    Measurements m;
    m.duration = (double) reader->lengthInSamples / reader->sampleRate;

    if (m.duration < shortestSong)
        return { 0.0, false, juce::String (juce::CharPointer_UTF8 ("音频少于8秒，无法可靠检测BPM")) };
    if (m.duration > longestSong)
        fail ("BPM检测最长15分钟。");

    const auto ratio = reader->sampleRate / analysisRate;
    // Room for a full block plus the extra sample interpolation reads on its right. At 44100 Hz
    // that is 16396 samples, while the highest index used is 16381.
    juce::AudioBuffer<float> buffer ((int) std::min (reader->numChannels, 2u),
                                     (int) std::ceil ((blockLength + 2) * ratio) + 4);
    std::vector<float> block ((size_t) blockLength);

    const auto total = (juce::int64) (analysisRate * m.duration);
    // A block belongs to the half its start lies in and is not split. With 10 s, middle is 55125:
    // the block from 53248 goes whole to the first half, the one from 57344 to the second.
    const auto middle = total / 2;

    soundtouch::BPMDetect whole (1, (int) analysisRate), first (1, (int) analysisRate), second (1, (int) analysisRate);
    Envelope envelope;
    envelope.values.reserve ((size_t) (total / envelopeFrame) + 1);

    for (juce::int64 b = 0; b < total; b += blockLength)
    {
        if (cancel.load())
            fail ("BPM分析已取消。");

        const auto n = (int) std::min<juce::int64> (blockLength, total - b);
        readBlock (*reader, buffer, ratio, b, n, block.data());

        double energy = 0.0;
        for (int i = 0; i < n; ++i)
        {
            envelope.add (block[(size_t) i]);
            energy += (double) block[(size_t) i] * block[(size_t) i];
        }

        m.songEnergy += energy;
        m.sampleCount += n;
        // The sum and the sum of squares are enough for judge to get the spread of the levels
        // without keeping each one.
        const auto level = std::sqrt (energy / n);
        m.levelSum += level;
        m.levelSquareSum += level * level;
        ++m.blocks;

        whole.inputSamples (block.data(), n);
        (b < middle ? first : second).inputSamples (block.data(), n);

        if (progress != nullptr)
            progress->store ((float) ((double) (b + n) / (double) total));
    }

    m.envelope = std::move (envelope.values);
    m.wholeBpm = whole.getBpm();
    m.firstBpm = first.getBpm();
    m.secondBpm = second.getBpm();
    return judge (m);
}
}
