/*
 * Feeds a song file block by block, at one fixed rate, to a local tracker and returns the beats it
 * finds from the onsets alone. Unreadable or overlong files and cancellation end in an exception,
 * while too short a song returns normally with just a note.
 */
#include "analysis/BeatTracker.h"

#include "analysis/AudioFormats.h"
#include "analysis/ChordFrames.h"

#include <cmath>
#include <stdexcept>

namespace
{
// The rate the chord run hears the song at, so that both see the same samples.
constexpr double analysisRate = 44100.0;
constexpr int blockLength = 8192;
constexpr double shortestSong = 8.0;
constexpr double longestSong = 900.0;

[[noreturn]] void fail (const char* message) { throw std::runtime_error (message); }

juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }
} // namespace

BeatTracker::Beats BeatTracker::run (const juce::File& file, const std::atomic<bool>& cancel, std::atomic<float>* progress)
{
    auto reader = AudioFormats::open (file);
    // Written as a negated comparison so that a NaN rate is refused too.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate)
        || reader->numChannels == 0 || reader->lengthInSamples < 0)
        fail ("无法读取原音频进行BPM分析。");

    const auto duration = (double) reader->lengthInSamples / reader->sampleRate;
    if (duration < shortestSong)
    {
        Beats beats;
        beats.tempo.note = text ("音频少于8秒，无法可靠检测BPM");
        return beats;
    }
    if (duration > longestSong)
        fail ("BPM检测最长15分钟。");

    ChordAnalysis::ChordFrames frames (*reader, analysisRate, blockLength);
    BeatTracker tracker (analysisRate);
    const auto total = (juce::int64) std::ceil (duration * analysisRate);
    for (juce::int64 t = 0; t < total; t += blockLength)
    {
        if (cancel.load())
            fail ("BPM分析已取消。");
        // The last block is trimmed to the song's end: 10 s is 441000 samples, so the 54th block
        // passes on 6824.
        tracker.add (frames.at (t), (int) std::min<juce::int64> (blockLength, total - t));
        if (progress != nullptr)
            progress->store ((float) ((double) std::min (t + blockLength, total) / (double) total));
    }
    // Catches a cancel that came during the last block, since finish takes no flag.
    if (cancel.load())
        fail ("BPM分析已取消。");
    return tracker.finish();
}
