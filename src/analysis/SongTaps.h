#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Whoever else needs a song's samples while the chord run decodes it, so
// that one reading of the file feeds the chords, the beats and the waveform.
// Both are called on the run's thread, in order, every sample once; an
// empty function is not called.
struct SongTaps
{
    // The song as the recogniser hears it: mono at the analysis rate
    // (44100 Hz), from its start.
    using Mono = std::function<void (const float* mono, int count)>;
    Mono mono;

    // The file's own samples as they are read: its first two channels (one
    // for a mono file) at its own rate, `start` being the first one's index
    // in the file and `length` the file's length in samples. Stretches the
    // file cannot deliver are not passed on.
    using Source = std::function<void (const float* const* channels, int channelCount, juce::int64 start, int count,
                                       juce::int64 length)>;
    Source source;
};
