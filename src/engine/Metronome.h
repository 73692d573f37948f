#pragma once

#include <array>
#include <atomic>
#include <vector>

// The practice click: a short tone on each of the song's beats, higher and
// louder on the bar's first, mixed into the preview; and the one bar counted
// in before the song plays. The beats are handed over from the message
// thread through two tables of fixed size; everything the audio thread does
// here works on memory made in the constructor.
class Metronome
{
public:
    Metronome();

    void prepare (double sampleRate);

    // Message thread: the song's beats (seconds, ascending) and which are
    // downbeats. False when the audio thread still reads the table it would
    // be written into; the caller tries again later.
    bool publish (const std::vector<double>& times, const std::vector<bool>& downbeats);

    // Audio thread. Adds a click wherever a beat lies between the song
    // positions (seconds) of consecutive output samples. A position going
    // back (a loop's wrap, a seek) starts the search afresh.
    void render (float* const* out, int channels, int frames, const double* songSeconds, float level);
    // The next render starts afresh from its first position.
    void jump() noexcept { searching = true; }

    // Audio thread: a count-in of `beats` clicks `interval` output frames
    // apart, the song starting `lead` frames after the first.
    void startCountIn (int beats, double interval, double lead);
    // Renders the count-in over up to `frames` frames; gives the frames it
    // took (the song plays after them). 0 when there is none.
    int countIn (float* const* out, int channels, int frames, float level);
    bool countingIn() const noexcept { return countInLeft > 0; }
    void cancelCountIn() noexcept { countInLeft = 0; }

    // Stops a sounding click.
    void silence() noexcept { voiceLeft = 0; }

    static constexpr int capacity = 32768;

private:
    struct Table
    {
        std::vector<double> times;
        std::vector<unsigned char> downbeats;
        int count = 0;
    };

    void strike (bool downbeat);
    float voice();

    std::array<Table, 2> tables;
    std::atomic<int> ready { 0 };
    std::atomic<int> reading { 0 };

    double rate = 48000.0;
    bool searching = true;
    int cursor = 0;
    double lastPosition = 0.0;

    int voiceLeft = 0, voiceLength = 0;
    double phase = 0.0, step = 0.0, gain = 0.0, decay = 1.0, envelope = 0.0;

    double countInFrame = 0.0;
    int countInLeft = 0;
    int countInBeats = 0, countInDone = 0;
    double countInInterval = 0.0;
};
