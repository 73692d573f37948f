#pragma once

#include <array>
#include <memory>
#include <vector>

namespace RubberBand { class RubberBandStretcher; }

// The preview slowed down or sped up with its pitch kept, and shifted in
// pitch, at once: Rubber Band in its real-time mode. Made and sized on the
// message thread in prepare(); everything else runs on the audio thread and
// neither allocates nor locks. Speed and pitch change smoothly while it runs.
//
// Feeding: while `available()` is short of a block, ask `wanted()`, fill
// that many frames of `input()` and `feed()` them. The output is aligned
// with the input: its first sample after `restart()` is the first sample fed.
class PreviewStretch
{
public:
    PreviewStretch();
    ~PreviewStretch();

    // Message thread, with the audio callback not running.
    void prepare (double sampleRate, int blockSize);
    // False when the device's rate is outside what the stretcher takes; the
    // preview then plays at the song's own speed and pitch.
    bool isUsable() const noexcept { return stretcher != nullptr; }

    // Drops everything held and starts again at `speed` (fraction of the
    // song's own) and `semitones`. With `continuing`, what was heard last
    // (given to remember()) leads in instead of silence, so that a preview
    // coming into the stretcher while it plays goes on without a step.
    void restart (double speed, int semitones, bool continuing = false);
    // The preview as heard while it does not go through the stretcher.
    void remember (const float* const* in, int channels, int frames);
    void forget() noexcept { heardCount = 0; }
    // A new speed or pitch for the input fed from now on.
    void set (double speed, int semitones);

    // Input frames the stretcher wants before it has more output (1..chunk).
    int wanted() const;
    // Two channels of `chunk` frames to fill before feed().
    float* const* input() noexcept { return inputs.data(); }
    void feed (int frames);
    void feedSilence (int frames);

    // Output frames ready.
    int available() const;
    // Takes up to `frames` into `out` (one or two channels); the rest is
    // left as it was. Gives the frames taken.
    int take (float* const* out, int channels, int frames);

    // Silence fed ahead of the song at restart (input frames), so that the
    // output begins with the song's first sample.
    int lead() const noexcept { return pad; }
    // Output frames the stretcher still holds once its input ends.
    int tail() const;

    static constexpr int chunk = 1024;

private:
    void dropStartDelay();

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    std::vector<float> feedLeft, feedRight, discardLeft, discardRight, silence;
    std::array<float*, 2> inputs {};
    std::array<float*, 2> discards {};
    std::array<const float*, 2> silent {};
    std::vector<float> heardLeft, heardRight;
    int heardWrite = 0, heardCount = 0;
    int pad = 0;
    int toDiscard = 0;
    double speedNow = 1.0;
    int semitonesNow = 0;
};
