#pragma once

#include "document/ChordDocument.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

// Records what a host plays through the plug-in into an audio file, with the
// host's position and tempo along the way. The audio thread hands each block
// to `record`, which copies it into a ring made before the capture starts (no
// allocation, no lock, no wake-up call); a background thread takes it from
// there to disk. Recording runs only while the host's transport plays; a jump
// or a loop in the host's position ends it, keeping what came before.
class CaptureRecorder : private juce::TimeSliceClient
{
public:
    // The longest capture, as for a song opened from a file.
    static constexpr double longestSeconds = 900.0;

    // What the host says at the start of one audio block.
    struct HostTime
    {
        bool known = false;          // the host gives a musical position
        bool playing = true;         // its transport plays (true when unknown)
        double quarters = 0.0;       // position in quarter notes
        double bpm = 120.0;
        int numerator = 4, denominator = 4;
    };

    // Why recording ended before it was stopped.
    enum class End
    {
        none,
        full,       // the length limit was reached
        jumped,     // the host's position jumped or looped
        overrun,    // the disk did not keep up; a gap would follow
        failed      // the file could not be written
    };

    // The capture, once stopped.
    struct Take
    {
        juce::File file;
        juce::int64 samples = 0;
        double sampleRate = 0.0;
        bool hostTimed = false;      // the host gave positions throughout
        double origin = 0.0;         // host quarters where recording began
        juce::Array<TempoPoint> tempo;
        int numerator = 4, denominator = 4;
        End end = End::none;
        double endQuarters = 0.0;    // host quarters where the audio ends, when it broke off
        double jumpedTo = 0.0;       // where the host's position went instead
        bool written = true;         // every sample reached the file

        double seconds() const { return sampleRate > 0.0 ? (double) samples / sampleRate : 0.0; }
    };

    CaptureRecorder();
    ~CaptureRecorder() override;

    // Message thread. Opens `file` for a capture at the device's rate and
    // channel count; false with the reason when it cannot be written.
    bool start (const juce::File& file, double sampleRate, int channels, juce::String& error);
    // Ends the capture: waits for the audio thread to leave `record`, writes
    // what the ring holds and closes the file.
    Take stop();
    bool active() const { return stream != nullptr; }

    // Audio thread: one block of the host's input. A host rendering offline
    // (faster than real time, `offline`) is made to wait for the disk
    // instead of losing audio; in real time a full ring ends the capture.
    void record (const float* const* channels, int channelCount, int frames, const HostTime& host, bool offline = false);

    // Readable from any thread while a capture runs.
    std::atomic<juce::int64> recorded { 0 };
    std::atomic<bool> rolling { false };     // samples are arriving now
    std::atomic<int> ended { (int) End::none };
    std::atomic<int> startBar { 1 };         // the host's bar where recording began

private:
    int useTimeSlice() override;
    int drain();
    void finish (End why, double hostNow);

    juce::TimeSliceThread diskThread { "VORLA Chord capture writer" };
    std::unique_ptr<juce::AudioFormatWriter> stream;
    std::atomic<bool> armed { false };
    std::atomic<bool> inRecord { false };
    std::atomic<bool> writeFailed { false };

    // The ring between the audio thread and the disk thread.
    juce::AbstractFifo fifo { 1 };
    juce::AudioBuffer<float> ring;

    juce::File target;
    double rate = 48000.0;
    int channelsWritten = 2;
    juce::int64 limit = 0;

    // Audio thread only while a capture runs; read by stop() after it.
    bool begun = false;
    bool hostTimed = true;
    double origin = 0.0;
    double lastQuarters = 0.0, lastBpm = 0.0;
    int lastFrames = 0;
    int numerator = 4, denominator = 4;
    double endQuarters = 0.0, jumpedTo = 0.0;
    // Tempo changes, in room made before the capture starts.
    std::vector<TempoPoint> points;
    size_t pointCount = 0;
};
