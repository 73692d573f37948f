#include "analysis/BeatTracker.h"

#include "analysis/BeatPlacement.h"
#include "analysis/BeatTempo.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shorter songs have too few beats to count.
constexpr double shortestSong = 8.0;

// A song whose mean square stays under this is silence.
constexpr double silentLevel = 1e-10;

// Hops a loudness block spans (about 0.37 s): a song whose block loudness
// hardly moves (a steady tone, a drone, noise) has no rhythm to find.
constexpr int loudnessBlock = 32;
constexpr double steadyLoudness = 0.008; // deviation of block RMS over its mean

// Beats that carry no more onset strength than the music between them are
// a guess (a pad held for bars leaves a tracker nothing to lock on to):
// such a grid is worse than none. Steady music's beats carry 1.6 to 3
// times the mean, a held pad's about 1.
constexpr double leastSalience = 1.3;

juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

bool hasNoRhythm (const BeatAnalysis::Onsets& onsets)
{
    double sum = 0.0;
    for (auto l : onsets.level)
        sum += l;
    if (onsets.level.empty() || sum / (double) onsets.level.size() < silentLevel)
        return true;

    double levelSum = 0.0, squareSum = 0.0;
    int blocks = 0;
    for (size_t start = 0; start < onsets.level.size(); start += loudnessBlock)
    {
        const auto end = std::min (onsets.level.size(), start + loudnessBlock);
        double energy = 0.0;
        for (auto i = start; i < end; ++i)
            energy += onsets.level[i];
        const auto rms = std::sqrt (energy / (double) (end - start));
        levelSum += rms;
        squareSum += rms * rms;
        ++blocks;
    }
    const auto mean = levelSum / blocks;
    const auto deviation = std::sqrt (std::max (squareSum / blocks - mean * mean, 0.0));
    return deviation / std::max (mean, 1e-9) < steadyLoudness;
}

// Where the harmony changes, in hops of the onset function: the borders
// between two chords ("N" on either side is no change of harmony, only its
// start or end), placed as the tracked beats are (before the lag that
// turns them into times).
std::vector<double> changeHops (const juce::Array<ChordSpan>& chords, double hopSeconds)
{
    std::vector<double> hops;
    for (int i = 1; i < chords.size(); ++i)
    {
        const auto& before = chords.getReference (i - 1);
        const auto& after = chords.getReference (i);
        if (before.label != "N" && after.label != "N" && before.label != after.label)
            hops.push_back ((after.start + BeatPlacement::trackerLag) / hopSeconds);
    }
    return hops;
}
} // namespace

BeatTracker::BeatTracker (double sampleRate) : onsets (sampleRate) {}

void BeatTracker::add (const float* mono, int count) { onsets.add (mono, count); }

BeatTracker::Beats BeatTracker::finish (const juce::Array<ChordSpan>& chords)
{
    const auto measured = onsets.finish();
    Beats beats;

    if ((double) measured.samples * measured.hopSeconds / BeatAnalysis::hop < shortestSong)
    {
        beats.tempo.note = text ("音频少于8秒，无法可靠检测BPM");
        return beats;
    }
    if (hasNoRhythm (measured))
    {
        beats.tempo.note = text ("未检测到明确节奏，请手动设置BPM");
        return beats;
    }

    const auto tracked = BeatPlacement::track (measured);
    if (tracked.size() >= 2)
    {
        const auto trackedBpm = 60.0 / (measured.hopSeconds * (tracked.back() - tracked.front()) / (double) (tracked.size() - 1));
        const auto changes = BeatLevel::changePositions (changeHops (chords, measured.hopSeconds), tracked);
        const auto positions = BeatLevel::positionStrengths (measured.strength, tracked);
        const auto weighed = BeatLevel::candidates (positions, BeatLevel::positionStrengths (measured.bass, tracked), trackedBpm, changes);
        const auto chosen = weighed.empty() ? tracked : BeatLevel::beatsAt (BeatLevel::onTheChanges (weighed.front(), changes, positions), tracked);
        if (weighed.empty() || weighed.front().salience >= leastSalience)
            beats.times = BeatPlacement::toSeconds (chosen, measured);
    }

    beats.held = beats.times.empty();
    beats.tempo = BeatTempo::of (beats.times);
    return beats;
}
