/*
 * Synthesises a short song and writes it as a WAV file. render walks through the bars and asks
 * Renderer for notes and drums; each of these hands a function of time to add, which sums it into
 * one mono buffer, so overlapping sounds mix. Chance comes from two seeded generators drawn on in
 * call order, so moving or adding a call changes the samples that follow.
 */
#include "TempoSongs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tempoSongs
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

double hertz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

// A fixed-seed noise source, so every run renders the same samples.
struct Noise
{
    float next()
    {
        // The multiplication wraps at 32 bits by design. The low 8 bits, the least random of such
        // a generator, are dropped, and the other 24 map to -1 up to just under 1.
        state = state * 1664525u + 1013904223u;
        return (float) ((state >> 8) * (2.0 / 16777216.0) - 1.0);
    }
    juce::uint32 state = 12345u;
};

struct Renderer
{
    juce::AudioBuffer<float>& out;
    double rate;

    // Adds `voice(t)` for t from 0 to `length` seconds, starting at `start`.
    template <typename Voice>
    void add (double start, double length, Voice&& voice)
    {
        // A start rarely falls on a sample, so the voice gets the time since the exact start. At
        // 44100 Hz a start of 0.46875 s is sample 20671.875; writing begins at 20672 with t = 2.8
        // microseconds, which keeps rounding out of the timing. The start must not be negative, as
        // only the buffer's end is checked.
        const auto first = (int) std::llround (start * rate);
        const auto count = (int) std::llround (length * rate);
        auto* data = out.getWritePointer (0);
        for (int i = 0; i < count && first + i < out.getNumSamples(); ++i)
            data[first + i] += (float) voice (i / rate + (first / rate - start));
    }

    // A struck note: a short linear attack and an exponential decay.
    void pluck (double start, double length, double frequency, double amplitude, double decay, double thirdHarmonic)
    {
        add (start, length, [=] (double t) {
            // The last factor fades the note out over its final 10 ms. Without it an arpeggio note
            // of 0.125 s would break off at 17 % of its level and click.
            const auto envelope = std::min (1.0, t / 0.004) * std::exp (-t / decay) * std::min (1.0, (length - t) / 0.01);
            return amplitude * envelope * (std::sin (twoPi * frequency * t) + thirdHarmonic * std::sin (3.0 * twoPi * frequency * t));
        });
    }

    void pad (double start, double length, int note, double amplitude)
    {
        const auto f = hertz (note);
        add (start, length, [=] (double t) {
            const auto envelope = std::min (1.0, t / 0.08) * std::min (1.0, (length - t) / 0.1);
            return amplitude * envelope * (std::sin (twoPi * f * t) + 0.3 * std::sin (2.0 * twoPi * f * t));
        });
    }

    void kick (double start)
    {
        add (start, 0.35, [] (double t) {
            // The pitch falls from about 120 to 50 Hz: the phase is the integral of the sweep.
            const auto phase = twoPi * (50.0 * t + 70.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
            return 0.7 * std::min (1.0, t / 0.002) * std::exp (-t / 0.12) * std::sin (phase);
        });
    }

    void snare (double start, Noise& noise)
    {
        add (start, 0.25, [&noise] (double t) {
            return std::exp (-t / 0.07) * (0.25 * noise.next() + 0.2 * std::sin (twoPi * 185.0 * t));
        });
    }

    void hat (double start, Noise& noise)
    {
        // Lives outside the lambda because it carries over from sample to sample; add finishes
        // before it goes out of scope.
        float previous = 0.0f;
        add (start, 0.08, [&noise, &previous] (double t) {
            const auto x = noise.next();
            const auto high = x - previous; // a first difference leaves mostly the top of the noise
            previous = x;
            return 0.06 * std::exp (-t / 0.02) * high;
        });
    }
};
} // namespace

juce::AudioBuffer<float> render (const Song& song, double sampleRate)
{
    juce::AudioBuffer<float> out (1, (int) std::llround (song.seconds * sampleRate));
    out.clear();
    Renderer r { out, sampleRate };
    Noise noise, timing { 777u };
    // Each call draws a new offset, so a kick and a hat on the same beat drift apart. The clamp
    // keeps an early first note from landing before the buffer.
    const auto played = [&] (double t) { return std::max (0.0, t + song.timingSpread * timing.next()); };

    // C, Am, F, G, one chord a bar: pad chord tones from middle C, bass roots in octave 2.
    const int roots[] = { 48, 45, 41, 43 };
    const int thirds[] = { 4, 3, 4, 4 };
    const auto beat = 60.0 / song.bpm;
    // Rounded up so that the song is filled to its end: 40 s at 128 BPM are 21.3 bars, so 22 are
    // played and add cuts off the rest.
    const auto bars = (int) std::ceil (song.seconds / (4.0 * beat));

    for (int bar = 0; bar < bars; ++bar)
    {
        const auto root = roots[bar % 4];
        const auto third = thirds[bar % 4];
        const auto barStart = bar * 4.0 * beat;

        // The extra 0.1 s is the pad's fade-out, so each chord dies away while the next one rises.
        for (auto interval : { 12, 12 + third, 19 })
            r.pad (barStart, 4.0 * beat + 0.1, root + interval, 0.05);

        for (int eighth = 0; eighth < 8; ++eighth)
            r.pluck (played (barStart + eighth * beat / 2.0), beat / 2.0, hertz (root - 12),
                     eighth % 2 == 0 ? 0.3 : 0.2, 0.15, 0.15);

        const int arpeggio[] = { 12, 12 + third, 19, 24 };
        for (int sixteenth = 0; sixteenth < 16; ++sixteenth)
            r.pluck (played (barStart + sixteenth * beat / 4.0), beat / 4.0, hertz (root + 12 + arpeggio[sixteenth % 4]),
                     0.08, 0.07, 0.3);

        if (song.drums)
        {
            for (int b = 0; b < 4; ++b)
            {
                const auto t = barStart + b * beat;
                if (b % 2 == 0)
                    r.kick (played (t));
                else
                    r.snare (played (t), noise);
                r.hat (played (t), noise);
                r.hat (played (t + beat / 2.0), noise);
            }
        }
    }

    const auto peak = out.getMagnitude (0, out.getNumSamples());
    // The voices can add up past full scale, which 16-bit samples would clip. Quieter songs keep
    // their level.
    if (peak > 0.9f)
        out.applyGain (0.9f / peak);
    return out;
}

juce::File write (const juce::File& file, const Song& song, double sampleRate)
{
    const auto audio = render (song, sampleRate);

    // JUCE's file stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));
    if (writer == nullptr)
    {
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return {};
    }
    // The writer owns the stream only once it has been created; until then the unique_ptr frees it
    // on failure. The writer's destructor completes the WAV header, so the file is ready when this
    // function returns.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}
}
