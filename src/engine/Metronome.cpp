/*
 * Mixes short decaying sine clicks into the output, either at the beat times of a song or evenly
 * spaced as a count-in. Beat times live in two tables: publish fills the one that is not in use
 * and then flips ready, while render claims the ready one through reading. Both render and countIn
 * start clicks with strike and draw samples from the same voice, so a click begun in the count-in
 * can ring on into the song. prepare has to set the rate first, as the click lengths and steps
 * derive from it.
 */
#include "engine/Metronome.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586476925;
    constexpr double clickSeconds = 0.03;
    constexpr double downbeatHz = 1760.0, beatHz = 1320.0;
    constexpr double downbeatGain = 0.5, beatGain = 0.3;
}

Metronome::Metronome()
{
    // Full size from the start, so publish only overwrites entries and never reallocates under the
    // audio thread.
    for (auto& table : tables)
    {
        table.times.assign (capacity, 0.0);
        table.downbeats.assign (capacity, 0);
    }
}

void Metronome::prepare (double sampleRate)
{
    rate = sampleRate;
    voiceLeft = 0;
    countInLeft = 0;
    searching = true;
}

// Returns false, changing nothing, while render's last claim is still on the table to be filled.
// That claim outlasts the render call, so a second publish before the next render is refused and
// has to be tried again.
bool Metronome::publish (const std::vector<double>& times, const std::vector<bool>& downbeats)
{
    const int target = 1 - ready.load();
    if (reading.load() == target)
        return false;
    auto& table = tables[(size_t) target];
    // Beats beyond the shortest of the two lists and the capacity are dropped.
    const int count = (int) std::min ({ times.size(), downbeats.size(), (size_t) capacity });
    for (int i = 0; i < count; ++i)
    {
        table.times[(size_t) i] = times[(size_t) i];
        table.downbeats[(size_t) i] = downbeats[(size_t) i] ? 1 : 0;
    }
    table.count = count;
    // Flipped last, once the entries and the count are complete.
    ready = target;
    return true;
}

void Metronome::strike (bool downbeat)
{
    voiceLength = voiceLeft = (int) (clickSeconds * rate);
    phase = 0.0;
    step = twoPi * (downbeat ? downbeatHz : beatHz) / rate;
    gain = downbeat ? downbeatGain : beatGain;
    // Down by 60 dB over the click.
    decay = std::exp (std::log (0.001) / (clickSeconds * rate));
    envelope = 1.0;
}

float Metronome::voice()
{
    if (voiceLeft <= 0)
        return 0.0f;
    const int elapsed = voiceLength - voiceLeft;
    // Half a millisecond of rise, so the click starts without a step.
    const double attack = std::min (1.0, elapsed / (0.0005 * rate));
    const double value = std::sin (phase) * gain * envelope * attack;
    phase += step;
    if (phase >= twoPi)
        phase -= twoPi;
    envelope *= decay;
    --voiceLeft;
    return (float) value;
}

void Metronome::render (float* const* out, int channels, int frames, const double* songSeconds, float level)
{
    // Claim the published table, then make sure it is still the published
    // one: the message thread never writes the table claimed here.
    int index = ready.load();
    for (;;)
    {
        reading = index;
        const int again = ready.load();
        if (again == index)
            break;
        index = again;
        searching = true;
    }
    const auto& table = tables[(size_t) index];
    // Half an output sample of tolerance puts a beat on the nearest sample at normal speed and
    // absorbs rounding in the positions.
    const double halfSample = 0.5 / rate;

    for (int k = 0; k < frames; ++k)
    {
        const double at = songSeconds[k];
        if (searching || at < lastPosition - halfSample)
        {
            // After a backward move, such as a loop, beats before the new position are skipped and
            // those after it can sound again.
            cursor = (int) (std::lower_bound (table.times.begin(), table.times.begin() + table.count, at - halfSample)
                            - table.times.begin());
            searching = false;
        }
        while (cursor < table.count && table.times[(size_t) cursor] <= at + halfSample)
        {
            strike (table.downbeats[(size_t) cursor] != 0);
            ++cursor;
        }
        lastPosition = at;

        if (voiceLeft > 0)
        {
            const float v = voice() * level;
            for (int ch = 0; ch < channels; ++ch)
                out[ch][k] += v;
        }
    }
}

// interval and lead count output samples, not seconds. With 4 beats, an interval of 24000 and a
// lead of 96000, clicks fall on samples 0, 24000, 48000 and 72000, and the count-in ends at 96000.
void Metronome::startCountIn (int beats, double interval, double lead)
{
    countInBeats = std::max (1, beats);
    countInInterval = std::max (1.0, interval);
    countInLeft = std::max (1, (int) std::llround (lead));
    countInFrame = 0.0;
    countInDone = 0;
    // The song may start anywhere after the count-in, so render has to find its beat afresh.
    searching = true;
}

// Returns how many frames the count-in took: with 200 left, a block of 512 gives 200, and the
// remaining 312 are the caller's to fill.
int Metronome::countIn (float* const* out, int channels, int frames, float level)
{
    if (countInLeft <= 0)
        return 0;
    const int n = std::min (frames, countInLeft);
    for (int k = 0; k < n; ++k)
    {
        // Each beat is placed from the start by multiplication, so a fractional interval does not
        // drift.
        if (countInDone < countInBeats && countInFrame >= countInDone * countInInterval - 0.5)
        {
            strike (countInDone == 0);
            ++countInDone;
        }
        countInFrame += 1.0;
        const float v = voice() * level;
        for (int ch = 0; ch < channels; ++ch)
            out[ch][k] += v;
    }
    countInLeft -= n;
    return n;
}
