#include "analysis/SongBeats.h"

#include "analysis/AudioFormats.h"
#include "analysis/BeatTempo.h"
#include "analysis/ChordFrames.h"
#include "analysis/HarmonicGrid.h"
#include "document/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// The tracker places beats on the onset function's steps (11.6 ms), so a
// steady tempo comes out as intervals a step apart in turn: 99.4, 101.3,
// 99.4 BPM for 100. A MIDI file's tempo map, the snap and the bar lines
// would wobble with them. Each beat is put on the straight line through
// its neighbours where they keep to one (nothing of them lies further than
// a step from it); around a change of tempo they do not, and the beats stay
// where they were found.
std::vector<double> evened (const std::vector<double>& times)
{
    constexpr int reach = 4;                 // neighbours on each side
    constexpr double straight = 0.0116;      // seconds: one step of the onset function
    const auto count = (int) times.size();
    if (count < 2 * reach + 1)
        return times;

    std::vector<double> result (times);
    for (int k = 0; k < count; ++k)
    {
        const auto first = std::clamp (k - reach, 0, count - 2 * reach - 1);
        const auto last = first + 2 * reach;
        const auto fitted = BeatGrid::line (times.data() + first, 2 * reach + 1);
        const auto at = [&] (int j) { return fitted.at (j - first); };

        bool keeps = true;
        for (int j = first; j <= last && keeps; ++j)
            keeps = std::abs (times[(size_t) j] - at (j)) <= straight;
        // A beat on the song's first sample stays in the song.
        if (keeps && at (k) >= 0.0)
            result[(size_t) k] = at (k);
    }
    return result;
}
} // namespace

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
    auto times = evened (found.times);
    if (found.held)
    {
        // Nothing in the onsets to count, but the harmony may still keep
        // bars; a tempo found so is one to check by ear.
        times = HarmonicGrid::beats (chords, chords.isEmpty() ? 0.0 : chords.getLast().end);
        if (times.size() >= 2)
        {
            result = BeatTempo::of (times);
            result.stable = false;
            result.note = juce::String::fromUTF8 ("节奏需复核；可能存在节拍层级或变速歧义");
        }
    }
    if (times.size() >= 2)
        result.grid = BeatGrid::make (times, bars.place (times, chords).inBar);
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
