#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <SoundTouch.h>
#include <vector>

// Stereo pitch shift of the preview. Lives on the audio thread: every buffer
// it needs is sized in prepare() so that process() never allocates.
class PreviewPitch
{
public:
    PreviewPitch();

    void prepare (double sampleRate, int blockSize);
    void process (juce::AudioBuffer<float>& buffer, int semitones, bool flush, bool feed);

    int currentShift() const noexcept { return semitones; }

    // Drops everything the shifter holds; the next output waits for priming
    // again.
    void reset();

    // Frames of shifted output ready to be taken out.
    int outputReady() const noexcept { return (int) shifter.numSamples(); }

    // False when the device rate is beyond what the shifter supports; the
    // preview then plays unshifted.
    bool isUsable() const noexcept { return usable; }

private:
    soundtouch::SoundTouch shifter;
    std::vector<float> inBuffer, outBuffer;
    int semitones = 0;
    bool primed = false;
    double rate = 48000.0;
    bool usable = true;
};
