#pragma once

#include "document/ChordDocument.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Finds where the bars start and how many beats they hold, given the song's
// beats and chords. The song's sound is gathered as it streams past (a few
// band levels a frame, never the samples), so the one decode of the song
// that feeds the chord run feeds this too; `place` then weighs, beat by
// beat, where the harmony changes and where the low end and the drums hit.
class BarFinder
{
public:
    explicit BarFinder (double sampleRate);

    // Consecutive mono samples from the song's start.
    void add (const float* mono, int count);

    // Each beat's place in its bar, 1 = downbeat, 1..beatsPerBar; the meter
    // is 4 or 3. Empty `beats` gives an empty result. Depends only on its
    // inputs and on what `add` gathered.
    struct Bars
    {
        std::vector<int> inBar;
        int beatsPerBar = 0;
    };
    Bars place (const std::vector<double>& beats, const juce::Array<ChordSpan>& chords) const;

    // What `place` weighs at each beat, each a plain number before the song's
    // own scaling: how strongly the harmony changes there, the onsets of the
    // low and high bands around the beat, and how loud the low band stays
    // through the first half of the beat.
    enum Cue { harmony, lowOnset, highOnset, lowLevel, cueCount };
    using Evidence = std::array<double, cueCount>;
    std::vector<Evidence> evidence (const std::vector<double>& beats, const juce::Array<ChordSpan>& chords) const;

private:
    enum Band { low, high, bandCount };

    double rate;
    int hop;
    // The low band is filtered at an eighth of the rate (after a plain
    // average of each eight samples): it holds nothing near that rate's
    // limit, and it costs an eighth. Two second-order sections make its
    // edge steep; the high band, at the full rate, needs only one.
    static constexpr int lowStep = 8;
    std::array<juce::IIRFilter, 2> lowPass;
    juce::IIRFilter highPass;
    std::vector<float> scratch;  // one block of the high band
    float stepSum = 0.0f;
    int stepFilled = 0;
    std::array<double, bandCount> sums {};
    std::array<int, bandCount> counts {};
    int filled = 0;
    // Mean square of each band in each hop of about 10 ms.
    std::array<std::vector<float>, bandCount> levels;
};
