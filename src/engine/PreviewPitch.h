#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <SoundTouch.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Stereo pitch shift of the preview. Lives on the audio thread: every buffer
// it needs is sized in prepare() so that process() never allocates.
//
// SoundTouch allocates whenever its pitch changes (it designs a new
// anti-alias filter), so a new shift is never set on the audio thread: a
// second, spare shifter is set to it by a helper thread while the preview
// is silent anyway, and the two trade places once it is ready.
class PreviewPitch
{
public:
    PreviewPitch();
    ~PreviewPitch();

    void prepare (double sampleRate, int blockSize);
    void process (juce::AudioBuffer<float>& buffer, int semitones, bool flush, bool feed);

    int currentShift() const noexcept { return semitones; }

    // Drops everything the shifter holds; the next output waits for priming
    // again.
    void reset();

    // A new shift is being prepared off the audio thread; the preview is
    // silent until it is ready.
    bool preparingShift() const noexcept { return spareBusy.load(); }

    // Frames of shifted output ready to be taken out.
    int outputReady() const noexcept { return (int) live->numSamples(); }

    // False when the device rate is beyond what the shifter supports; the
    // preview then plays unshifted.
    bool isUsable() const noexcept { return usable; }

private:
    void configureSpare();
    void pushOutRemainder();

    std::array<std::unique_ptr<soundtouch::SoundTouch>, 2> shifters;
    soundtouch::SoundTouch* live = nullptr;
    soundtouch::SoundTouch* spare = nullptr;
    std::vector<float> inBuffer, outBuffer, silence;
    int semitones = 0;
    bool primed = false;
    double rate = 48000.0;
    bool usable = true;

    // The spare belongs to the helper while `spareBusy` is set; otherwise it
    // is ready at `spareShift`.
    int spareShift = 0;
    std::atomic<bool> spareBusy { false };
    std::atomic<bool> quit { false };
    juce::WaitableEvent wake;
    std::thread helper;
};
