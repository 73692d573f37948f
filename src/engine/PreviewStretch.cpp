#include "engine/PreviewStretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace
{
    using Stretcher = RubberBand::RubberBandStretcher;

    // The finer engine with its short window: the one whose figures the
    // practice benchmark chose (bench/stretch). Pitch changes while playing
    // are smooth only with the high-consistency method; the stretcher never
    // starts a thread of its own beside the audio thread.
    constexpr Stretcher::Options options = Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner
                                           | Stretcher::OptionWindowShort | Stretcher::OptionPitchHighConsistency
                                           | Stretcher::OptionThreadingNever;

    // More than the lead-in any stretcher setting asks for.
    constexpr int history = 8192;
    constexpr int quantum = 128;

    double ratioFor (double speed) { return 1.0 / std::clamp (speed, 0.1, 4.0); }
    double scaleFor (int semitones) { return std::pow (2.0, std::clamp (semitones, -24, 24) / 12.0); }
}

PreviewStretch::PreviewStretch() = default;
PreviewStretch::~PreviewStretch() = default;

void PreviewStretch::prepare (double sampleRate, int blockSize)
{
    stretcher.reset();
    if (sampleRate < 8000.0 || sampleRate > 192000.0)
        return;

    stretcher = std::make_unique<Stretcher> ((size_t) sampleRate, 2, options, 1.0, 1.0);
    stretcher->setMaxProcessSize (chunk);

    feedLeft.assign (chunk, 0.0f);
    feedRight.assign (chunk, 0.0f);
    const auto scratch = (size_t) std::max ({ chunk, blockSize, 16384 });
    discardLeft.assign (scratch, 0.0f);
    discardRight.assign (scratch, 0.0f);
    silence.assign (chunk, 0.0f);
    heardLeft.assign (history, 0.0f);
    heardRight.assign (history, 0.0f);
    heardCount = 0;
    inputs = { feedLeft.data(), feedRight.data() };
    discards = { discardLeft.data(), discardRight.data() };
    silent = { silence.data(), silence.data() };

    // The stretcher makes a resampling filter the first time it meets each
    // pitch ratio, and keeps it: every shift the preview can ask for is met
    // once here, before the audio thread runs it.
    restart (1.0, 0);
    for (int semitones = -24; semitones <= 24; ++semitones)
    {
        set (1.0, semitones);
        for (int round = 0; round < 256 && available() < 2 * blockSize; ++round)
            feedSilence (wanted());
        while (available() > 0)
            take (discards.data(), 2, std::min (available(), (int) discardLeft.size()));
    }
    restart (1.0, 0);
}

void PreviewStretch::restart (double speed, int semitones, bool continuing)
{
    if (! isUsable())
        return;
    stretcher->reset();
    speedNow = speed;
    semitonesNow = semitones;
    stretcher->setTimeRatio (ratioFor (speed));
    stretcher->setPitchScale (scaleFor (semitones));
    pad = std::min ((int) stretcher->getPreferredStartPad(), history);
    toDiscard = (int) stretcher->getStartDelay();

    // The lead-in: silence, then as much of what was heard last as there is.
    const int heard = continuing ? std::min (heardCount, pad) : 0;
    for (int remaining = pad - heard; remaining > 0;)
    {
        const int n = std::min (remaining, chunk);
        stretcher->process (silent.data(), (size_t) n, false);
        dropStartDelay();
        remaining -= n;
    }
    int from = (heardWrite - heard + history) % history;
    for (int remaining = heard; remaining > 0;)
    {
        const int n = std::min ({ remaining, chunk, history - from });
        std::copy_n (heardLeft.data() + from, n, feedLeft.data());
        std::copy_n (heardRight.data() + from, n, feedRight.data());
        stretcher->process (inputs.data(), (size_t) n, false);
        dropStartDelay();
        from = (from + n) % history;
        remaining -= n;
    }
    heardCount = 0;
}

void PreviewStretch::remember (const float* const* in, int channels, int frames)
{
    if (heardLeft.empty() || channels <= 0)
        return;
    for (int k = 0; k < frames; ++k)
    {
        heardLeft[(size_t) heardWrite] = in[0][k];
        heardRight[(size_t) heardWrite] = in[std::min (channels, 2) - 1][k];
        heardWrite = (heardWrite + 1) % history;
    }
    heardCount = std::min (history, heardCount + frames);
}

void PreviewStretch::set (double speed, int semitones)
{
    if (! isUsable())
        return;
    if (speed != speedNow)
        stretcher->setTimeRatio (ratioFor (speed));
    if (semitones != semitonesNow)
        stretcher->setPitchScale (scaleFor (semitones));
    speedNow = speed;
    semitonesNow = semitones;
}

int PreviewStretch::wanted() const
{
    if (! isUsable())
        return 0;
    // Its own count can be 0 while it waits for more than one sample; a
    // small quantum keeps the rounds per block few.
    return std::clamp ((int) stretcher->getSamplesRequired(), quantum, chunk);
}

void PreviewStretch::feed (int frames)
{
    if (isUsable() && frames > 0)
    {
        stretcher->process (inputs.data(), (size_t) std::min (frames, chunk), false);
        dropStartDelay();
    }
}

void PreviewStretch::feedSilence (int frames)
{
    if (isUsable() && frames > 0)
    {
        stretcher->process (silent.data(), (size_t) std::min (frames, chunk), false);
        dropStartDelay();
    }
}

void PreviewStretch::dropStartDelay()
{
    // The start delay: output from before the song's first sample, taken
    // out as soon as it is there (the stretcher asks for no more input while
    // its output waits).
    while (toDiscard > 0 && stretcher->available() > 0)
    {
        const int n = std::min ({ toDiscard, (int) stretcher->available(), (int) discardLeft.size() });
        stretcher->retrieve (discards.data(), (size_t) n);
        toDiscard -= n;
    }
}

int PreviewStretch::available() const
{
    if (! isUsable() || toDiscard > 0)
        return 0;
    return std::max (0, (int) stretcher->available());
}

int PreviewStretch::take (float* const* out, int channels, int frames)
{
    if (! isUsable())
        return 0;

    const int n = std::min (frames, available());
    if (n <= 0)
        return 0;
    if (channels >= 2)
        return (int) stretcher->retrieve (out, (size_t) n);

    // One channel out: both stretched, the left one kept.
    std::array<float*, 2> both { out[0], discardRight.data() };
    int got = 0;
    while (got < n)
    {
        const int part = std::min (n - got, (int) discardRight.size());
        both[0] = out[0] + got;
        const int taken = (int) stretcher->retrieve (both.data(), (size_t) part);
        if (taken <= 0)
            break;
        got += taken;
    }
    return got;
}

int PreviewStretch::tail() const
{
    if (! isUsable())
        return 0;
    return (int) stretcher->getStartDelay() + toDiscard;
}
