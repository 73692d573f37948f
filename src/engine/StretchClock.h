#pragma once

#include <array>
#include <cstdint>

// Which song sample is heard at each output sample of the preview, when a
// time-stretcher (or nothing) sits between the song and the device. The song
// goes into the stretcher in runs of consecutive samples (a loop's wrap or a
// seek starts a new run); every output sample stands for `speed` input
// samples, counted from the input sample the first output sample stands for.
// Lives on the audio thread: a fixed ring of runs, no allocation.
class StretchClock
{
public:
    // Starts over: the first output sample to come stands for input sample
    // `firstInput` (the silence fed ahead of the song, so the output lines up
    // with it). `song` is where the song will be until a run says otherwise.
    void restart (double firstInput, double song);

    // `count` consecutive song samples from `songSample` were fed.
    void fed (std::int64_t songSample, int count);
    // `count` samples of silence were fed (the tail pushed out after the
    // song's end); they stand where the song stopped.
    void fedSilence (int count);

    // The song position (in samples, fractional) of the output sample `k`
    // samples after the next one to be taken, at `speed`.
    double songAt (double k, double speed) const;
    // `frames` output samples were taken at `speed`.
    void taken (int frames, double speed);

    // The song position of the next output sample.
    double now (double speed) const { return songAt (0.0, speed); }

private:
    struct Run
    {
        double input = 0.0;        // input index of its first sample
        double song = 0.0;         // song position of that sample
        int count = 0;
        bool still = false;        // silence: the song stands at `song`
    };

    double positionOf (double input) const;
    void append (const Run& run);

    static constexpr int capacity = 64;
    std::array<Run, capacity> runs {};
    int first = 0, size = 0;
    double inputEnd = 0.0;         // input index after the last sample fed
    double outputInput = 0.0;      // input index of the next output sample
    double before = 0.0;           // the song position before any run
};
