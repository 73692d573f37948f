#include "analysis/SongBeats.h"

#include "analysis/AudioFormats.h"
#include "analysis/ChordFrames.h"
#include "document/BeatGrid.h"

#include <cmath>
#include <stdexcept>

SongBeats::SongBeats() : beats (rate), bars (rate) {}

void SongBeats::add (const float* mono, int count)
{
    beats.add (mono, count);
    bars.add (mono, count);
}

TempoAnalysis::Result SongBeats::finish (const juce::Array<ChordSpan>& chords)
{
    auto found = beats.finish (chords);
    auto result = found.tempo;
    if (! found.times.empty())
        result.grid = BeatGrid::make (found.times, bars.place (found.times, chords).inBar);
    return result;
}

TempoAnalysis::Result SongBeats::run (const juce::File& file, const juce::Array<ChordSpan>& chords,
                                      const std::atomic<bool>& cancel, std::atomic<float>* progress)
{
    const auto fail = [] (const char* message) { throw std::runtime_error (message); };

    auto reader = AudioFormats::open (file);
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate)
        || reader->numChannels == 0 || reader->lengthInSamples < 0)
        fail ("无法读取原音频进行BPM分析。");

    const auto duration = (double) reader->lengthInSamples / reader->sampleRate;
    if (duration > 900.0)
        fail ("BPM检测最长15分钟。");

    // The same reading the chord run makes: mono at 44100 Hz, frame by frame.
    constexpr int block = 4096;
    ChordAnalysis::ChordFrames frames (*reader, rate, block);
    SongBeats song;
    const auto total = (juce::int64) std::ceil (duration * rate);
    for (juce::int64 t = 0; t < total; t += block)
    {
        if (cancel.load())
            fail ("BPM分析已取消。");
        song.add (frames.at (t), (int) std::min<juce::int64> (block, total - t));
        if (progress != nullptr)
            progress->store ((float) ((double) (t + block) / (double) total));
    }
    if (progress != nullptr)
        progress->store (1.0f);
    return song.finish (chords);
}
