// Time-stretch benchmark: which library, with which settings, should slow
// a song down or speed it up with its pitch kept, and transpose it, during
// practice playback. Each stretcher runs the way the audio callback will
// run it: 512-frame output blocks at 48 kHz, input handed over in the
// chunks the stretcher asks for, one thread. Its output is then measured on
// material whose pitch, onsets and spectrum are known (make_material.py).
//
//   stretch_bench MATERIAL_FOLDER [--keep OUT_FOLDER] [--only NAME]
//
// --keep writes every output as WAV for listening; --only runs the variants
// whose name contains NAME. Prints markdown tables; README.md explains them.

#include <juce_audio_formats/juce_audio_formats.h>

#include <SoundTouch.h>
#include <dsp/transforms/FFT.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 512;
constexpr double blockSeconds = blockFrames / rate;

// Two channels, kept apart as Rubber Band wants them; SoundTouch gets them
// interleaved.
struct Audio
{
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
    double seconds() const { return (double) frames() / rate; }
};

Audio readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString()
                                  + " (render the material with make_material.py)");
    if (reader->sampleRate != rate || reader->numChannels != 2)
        throw std::runtime_error (file.getFullPathName().toStdString() + " is not 48 kHz stereo");
    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (2, length);
    reader->read (&buffer, 0, length, 0, true, true);
    Audio audio;
    audio.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
    audio.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + length);
    return audio;
}

void writeWav (const juce::File& file, const Audio& audio)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), rate, 2, 24, {}, 0));
    const float* channels[] = { audio.left.data(), audio.right.data() };
    writer->writeFromFloatArrays (channels, 2, (int) audio.frames());
}

std::vector<double> mono (const Audio& audio, double fromSeconds, double toSeconds)
{
    const auto from = (size_t) std::clamp (fromSeconds * rate, 0.0, (double) audio.frames());
    const auto to = (size_t) std::clamp (toSeconds * rate, (double) from, (double) audio.frames());
    std::vector<double> out;
    out.reserve (to - from);
    for (auto i = from; i < to; ++i)
        out.push_back (0.5 * ((double) audio.left[i] + (double) audio.right[i]));
    return out;
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

//==============================================================================
// The stretchers, each behind the one call the audio callback will make:
// fill this many output frames, lined up with the input.

struct Condition
{
    double speed;      // 0.5 plays at half speed
    double semitones;  // transposition
    std::string label() const
    {
        std::ostringstream s;
        s << (int) std::lround (speed * 100.0) << " %";
        if (semitones != 0.0)
            s << " +" << semitones << " st";
        return s.str();
    }
};

class Stretcher
{
public:
    virtual ~Stretcher() = default;
    // Writes up to `frames` output frames; fewer only once the input has
    // run out and the stretcher is drained (then 0).
    virtual size_t pull (float* left, float* right, size_t frames) = 0;
};

class RubberBandStretch final : public Stretcher
{
public:
    RubberBandStretch (const Audio& source, const Condition& c, RubberBand::RubberBandStretcher::Options options)
        : input (source),
          stretcher ((size_t) rate, 2,
                     options | RubberBand::RubberBandStretcher::OptionProcessRealTime
                         | RubberBand::RubberBandStretcher::OptionThreadingNever,
                     1.0 / c.speed, std::pow (2.0, c.semitones / 12.0))
    {
        // Silence first so the first real samples come out whole, then the
        // start delay dropped so that output time is input time / speed.
        const auto pad = stretcher.getPreferredStartPad();
        std::vector<float> silence (std::max<size_t> (pad, 1), 0.0f);
        const float* channels[] = { silence.data(), silence.data() };
        stretcher.setMaxProcessSize (std::max<size_t> (pad, 8192));
        stretcher.process (channels, pad, false);
        toDrop = stretcher.getStartDelay();
        scratch.resize (8192);
    }

    size_t pull (float* left, float* right, size_t frames) override
    {
        size_t written = 0;
        while (written < frames)
        {
            auto ready = stretcher.available();
            while (ready == 0 && ! fedFinal)
            {
                feed();
                ready = stretcher.available();
            }
            if (ready <= 0)
                break;
            if (toDrop > 0)
            {
                const auto n = std::min ({ (size_t) ready, toDrop, scratch.size() });
                float* drop[] = { scratch.data(), scratch.data() };
                stretcher.retrieve (drop, n);
                toDrop -= n;
                continue;
            }
            const auto n = std::min ((size_t) ready, frames - written);
            float* out[] = { left + written, right + written };
            written += stretcher.retrieve (out, n);
        }
        return written;
    }

private:
    void feed()
    {
        const auto wanted = std::max<size_t> (stretcher.getSamplesRequired(), 1);
        const auto n = std::min (wanted, input.frames() - position);
        const float* channels[] = { input.left.data() + position, input.right.data() + position };
        position += n;
        fedFinal = position == input.frames();
        stretcher.process (channels, n, fedFinal);
    }

    const Audio& input;
    RubberBand::RubberBandStretcher stretcher;
    size_t position = 0;
    size_t toDrop = 0;
    bool fedFinal = false;
    std::vector<float> scratch;
};

class SoundTouchStretch final : public Stretcher
{
public:
    SoundTouchStretch (const Audio& source, const Condition& c, bool quickSeek)
        : input (source), chunk ((size_t) std::ceil (blockFrames * c.speed))
    {
        touch.setSampleRate ((unsigned int) rate);
        touch.setChannels (2);
        touch.setTempo (c.speed);
        touch.setPitchSemiTones (c.semitones);
        touch.setSetting (SETTING_USE_QUICKSEEK, quickSeek ? 1 : 0);
        interleaved.resize (2 * std::max<size_t> (chunk, blockFrames));
    }

    size_t pull (float* left, float* right, size_t frames) override
    {
        // SoundTouch's output starts where its input starts: nothing to drop.
        while (touch.numSamples() < frames && ! flushed)
            feed();
        const auto n = std::min<size_t> (frames, interleaved.size() / 2);
        const auto got = touch.receiveSamples (interleaved.data(), (unsigned int) n);
        for (size_t i = 0; i < got; ++i)
        {
            left[i] = interleaved[2 * i];
            right[i] = interleaved[2 * i + 1];
        }
        return got;
    }

private:
    void feed()
    {
        const auto n = std::min (chunk, input.frames() - position);
        for (size_t i = 0; i < n; ++i)
        {
            interleaved[2 * i] = input.left[position + i];
            interleaved[2 * i + 1] = input.right[position + i];
        }
        touch.putSamples (interleaved.data(), (unsigned int) n);
        position += n;
        if (position == input.frames())
        {
            // flush() trims its padding to the length the tempo promises
            touch.flush();
            flushed = true;
        }
    }

    const Audio& input;
    soundtouch::SoundTouch touch;
    size_t chunk;
    size_t position = 0;
    bool flushed = false;
    std::vector<float> interleaved;
};

struct Variant
{
    std::string name;
    std::function<std::unique_ptr<Stretcher> (const Audio&, const Condition&)> make;
};

std::vector<Variant> variants()
{
    using RB = RubberBand::RubberBandStretcher;
    auto rubberBand = [] (RB::Options options) {
        return [options] (const Audio& a, const Condition& c) -> std::unique_ptr<Stretcher> {
            return std::make_unique<RubberBandStretch> (a, c, options);
        };
    };
    auto soundTouch = [] (bool quick) {
        return [quick] (const Audio& a, const Condition& c) -> std::unique_ptr<Stretcher> {
            return std::make_unique<SoundTouchStretch> (a, c, quick);
        };
    };
    return {
        { "SoundTouch quickseek", soundTouch (true) },
        { "SoundTouch default", soundTouch (false) },
        { "RB R2", rubberBand (RB::OptionEngineFaster) },
        { "RB R2 short", rubberBand (RB::OptionEngineFaster | RB::OptionWindowShort) },
        // R2's default crisp transients reset phases on steady tones in
        // real-time mode: a held sine comes out warbling by half its level
        { "RB R2 mixed", rubberBand (RB::OptionEngineFaster | RB::OptionTransientsMixed) },
        { "RB R3", rubberBand (RB::OptionEngineFiner) },
        { "RB R3 short", rubberBand (RB::OptionEngineFiner | RB::OptionWindowShort) },
        // What the app runs: pitch changes while playing are smooth only with
        // the high-consistency method.
        { "RB R3 short HC", rubberBand (RB::OptionEngineFiner | RB::OptionWindowShort | RB::OptionPitchHighConsistency) },
    };
}

struct Run
{
    Audio output;
    std::vector<double> blockSeconds;  // thread CPU time of each output block
    double cpuSeconds = 0.0;
};

Run stretch (const Variant& variant, const Audio& input, const Condition& c)
{
    Run run;
    const auto started = threadSeconds();
    auto stretcher = variant.make (input, c);
    std::vector<float> left (blockFrames), right (blockFrames);
    run.output.left.reserve ((size_t) ((double) input.frames() / c.speed) + 2 * blockFrames);
    run.output.right.reserve (run.output.left.capacity());
    for (;;)
    {
        const auto before = threadSeconds();
        const auto got = stretcher->pull (left.data(), right.data(), blockFrames);
        run.blockSeconds.push_back (threadSeconds() - before);
        run.output.left.insert (run.output.left.end(), left.begin(), left.begin() + (long) got);
        run.output.right.insert (run.output.right.end(), right.begin(), right.begin() + (long) got);
        if (got < (size_t) blockFrames)
            break;
    }
    run.cpuSeconds = threadSeconds() - started;
    return run;
}

// Where nothing was stretched: the original itself, which each measure
// must find unchanged (0 cents, ratio 1, its own onsets).
Run identity (const Audio& input)
{
    Run run;
    run.output = input;
    return run;
}

//==============================================================================
// The measures.

// Frequency of the strongest peak within half a semitone of `expected`: Hann
// window, zero-padded to a fine grid, parabola through the log magnitudes of
// the peak bin and its neighbours.
double peakFrequency (const std::vector<double>& signal, double expected)
{
    size_t size = 1;
    while (size < 8 * signal.size())
        size *= 2;
    std::vector<double> windowed (size, 0.0), re (size), im (size);
    for (size_t i = 0; i < signal.size(); ++i)
        windowed[i] = signal[i] * 0.5 * (1.0 - std::cos (2.0 * M_PI * (double) i / (double) (signal.size() - 1)));
    FFTReal ((int) size).forward (windowed.data(), re.data(), im.data());
    auto magnitude = [&] (size_t k) { return std::log (std::hypot (re[k], im[k]) + 1e-300); };
    const auto binHz = rate / (double) size;
    const auto low = (size_t) std::floor (expected * std::pow (2.0, -0.5 / 12.0) / binHz);
    const auto high = (size_t) std::ceil (expected * std::pow (2.0, 0.5 / 12.0) / binHz);
    auto best = low;
    for (auto k = low; k <= high; ++k)
        if (magnitude (k) > magnitude (best))
            best = k;
    const auto a = magnitude (best - 1), b = magnitude (best), c = magnitude (best + 1);
    const auto denominator = a - 2.0 * b + c;
    const auto offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return ((double) best + offset) * binHz;
}

double cents (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }

// An input span [from, to] in seconds, where it lies in the output.
std::vector<double> outputSpan (const Audio& output, double from, double to, const Condition& c)
{
    return mono (output, from / c.speed, to / c.speed);
}

// Error in cents of each expected frequency, measured over the input span.
std::vector<double> pitchErrors (const Audio& output, const Condition& c, double from, double to,
                                 const std::vector<double>& notes)
{
    const auto signal = outputSpan (output, from, to, c);
    std::vector<double> errors;
    for (auto note : notes)
    {
        const auto expected = note * std::pow (2.0, c.semitones / 12.0);
        errors.push_back (cents (peakFrequency (signal, expected), expected));
    }
    return errors;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return std::nan ("");
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan ("");
    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::ceil (p * (double) values.size()) - 1;
    return values[std::min (index, values.size() - 1)];
}

// The mono signal's first difference: the highs, where an attack's edge is.
// A kick's 60 Hz body would otherwise make a 1 ms envelope swing with each
// of its cycles, and its tail would fill the 30 ms before the next hit.
std::vector<double> highs (const Audio& audio, double fromSeconds, double toSeconds)
{
    auto signal = mono (audio, fromSeconds, toSeconds);
    for (auto i = signal.size(); i-- > 1;)
        signal[i] -= signal[i - 1];
    if (! signal.empty())
        signal[0] = 0.0;
    return signal;
}

// 1 ms RMS envelope, a value every quarter millisecond.
struct Envelope
{
    static constexpr double hop = 0.00025;
    std::vector<double> values;

    explicit Envelope (const std::vector<double>& signal)
    {
        const auto window = (size_t) (0.001 * rate), step = (size_t) (hop * rate);
        for (size_t start = 0; start + window <= signal.size(); start += step)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + window; ++i)
                sum += signal[i] * signal[i];
            values.push_back (std::sqrt (sum / (double) window));
        }
    }
    long index (double seconds) const
    {
        return std::clamp ((long) std::lround (seconds / hop), 0L, (long) values.size() - 1);
    }
};

struct Onset
{
    double attack;   // where the envelope crosses 10 % of its rise, seconds
    double rise;     // 10 % -> 90 % of the rise, seconds
};

// The hit expected near `around`: its peak within 15 ms before to 40 ms
// after, the lowest point over the 30 ms before that it rises from, and the
// first crossings of 10 % and then 90 % of the rise. First crossings, as a
// noise-like hi-hat's envelope dips on its way up: a smeared hit reaches
// 10 % early and 90 % late, however ragged its rise.
Onset locateOnset (const Envelope& e, double around)
{
    const auto first = e.index (around - 0.015), last = e.index (around + 0.040);
    auto peak = first;
    for (auto i = first; i <= last; ++i)
        if (e.values[(size_t) i] > e.values[(size_t) peak])
            peak = i;
    auto lowest = std::min (e.index (around - 0.030), peak);
    for (auto i = lowest; i <= peak; ++i)
        if (e.values[(size_t) i] < e.values[(size_t) lowest])
            lowest = i;
    const auto floor = e.values[(size_t) lowest], span = e.values[(size_t) peak] - floor;
    auto low = lowest;
    while (low < peak && e.values[(size_t) low] < floor + 0.1 * span)
        ++low;
    auto high = low;
    while (high < peak && e.values[(size_t) high] < floor + 0.9 * span)
        ++high;
    return { (double) low * Envelope::hop, (double) (high - low) * Envelope::hop };
}

// Where a steady tone stops: the last point of its envelope above half its
// level over the middle of the sound.
double toneEnd (const Audio& audio)
{
    const Envelope e (mono (audio, 0.0, audio.seconds()));
    const auto n = e.values.size();
    std::vector<double> middle (e.values.begin() + (long) (n / 4), e.values.begin() + (long) (3 * n / 4));
    const auto level = median (middle);
    auto end = n - 1;
    while (end > 0 && e.values[end] < 0.5 * level)
        --end;
    return (double) end * Envelope::hop;
}

// Attacks heard: upward crossings of `level` by the envelope, each only
// after 3 ms below a quarter of it. A stretcher that repeats pieces of the
// input plays some hits twice; one that smears them may lose quiet ones.
int countAttacks (const Envelope& e, double level)
{
    int count = 0, quiet = 0;
    bool armed = true;
    for (auto v : e.values)
    {
        quiet = v < 0.25 * level ? quiet + 1 : 0;
        if (quiet * Envelope::hop >= 0.003)
            armed = true;
        if (armed && v >= level)
        {
            ++count;
            armed = false;
        }
    }
    return count;
}

// A third of the hits' median peak, in this output: a stretcher that dulls
// the highs a little should not lose its quiet hits for it.
double attackLevel (const Envelope& e, const std::vector<double>& attacks, double speed)
{
    std::vector<double> peaks;
    for (auto attack : attacks)
    {
        double peak = 0.0;
        for (auto i = e.index (attack / speed - 0.015); i <= e.index (attack / speed + 0.040); ++i)
            peak = std::max (peak, e.values[(size_t) i]);
        peaks.push_back (peak);
    }
    return median (peaks) / 3.0;
}

// Energy of the highs over the 30 ms before `at` against the 30 ms after, in dB.
double preEcho (const Audio& audio, double at)
{
    auto energy = [&] (double from, double to) {
        double sum = 1e-20;
        for (auto v : highs (audio, from, to))
            sum += v * v;
        return sum;
    };
    return 10.0 * std::log10 (energy (at - 0.030, at) / energy (at, at + 0.030));
}

struct Transients
{
    double rise = 0.0, preEcho = 0.0, shift = 0.0;  // medians: s, dB, s
    double attacksPerHit = 0.0;
};

// `attacks`: the original's attacks (located from the score's onsets); a
// faithful stretch puts each at attack / speed.
Transients transients (const Audio& output, const Condition& c, const std::vector<double>& attacks)
{
    const Envelope envelope (highs (output, 0.0, output.seconds()));
    std::vector<double> rises, echoes, shifts;
    for (auto attack : attacks)
    {
        const auto expected = attack / c.speed;
        const auto found = locateOnset (envelope, expected);
        rises.push_back (found.rise);
        shifts.push_back (found.attack - expected);
        // at the attack found, not the one expected: a hit that lands early
        // is a timing fault (the shift), not smearing
        echoes.push_back (preEcho (output, found.attack));
    }
    return { median (rises), median (echoes), median (shifts),
             (double) countAttacks (envelope, attackLevel (envelope, attacks, c.speed)) / (double) attacks.size() };
}

constexpr size_t spectrumFrame = 2048;

// Mean magnitude spectrum of a signal: 2048-point Hann frames, a quarter apart.
std::vector<double> meanSpectrum (const std::vector<double>& signal)
{
    std::vector<double> sum (spectrumFrame / 2 + 1, 0.0), frame (spectrumFrame), re (spectrumFrame),
        im (spectrumFrame);
    FFTReal fft ((int) spectrumFrame);
    int frames = 0;
    for (size_t start = 0; start + spectrumFrame <= signal.size(); start += spectrumFrame / 4, ++frames)
    {
        for (size_t i = 0; i < spectrumFrame; ++i)
            frame[i] = signal[start + i] * 0.5 * (1.0 - std::cos (2.0 * M_PI * (double) i / (double) (spectrumFrame - 1)));
        fft.forward (frame.data(), re.data(), im.data());
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += std::hypot (re[k], im[k]);
    }
    for (auto& v : sum)
        v /= std::max (frames, 1);
    return sum;
}

// Root mean square difference in dB between two spectra over 80 Hz - 8 kHz,
// each first scaled to the same total power (the level is not the question,
// the shape is). The reference is read at frequency / scale, so a transposed
// output is compared with the original transposed, formants and all.
double logSpectralDistance (const std::vector<double>& output, const std::vector<double>& original, double scale)
{
    const auto binHz = rate / (double) spectrumFrame;
    const auto low = (size_t) (80.0 / binHz), high = (size_t) (8000.0 / binHz);
    std::vector<double> reference (output.size(), 0.0);
    for (size_t k = 0; k < output.size(); ++k)
    {
        const auto at = (double) k / scale;
        const auto i = (size_t) at;
        if (i + 1 < original.size())
            reference[k] = original[i] + (at - (double) i) * (original[i + 1] - original[i]);
    }
    auto power = [&] (const std::vector<double>& s) {
        double p = 0.0;
        for (auto k = low; k <= high; ++k)
            p += s[k] * s[k];
        return std::sqrt (p);
    };
    const auto po = power (output), pr = power (reference);
    double sum = 0.0;
    for (auto k = low; k <= high; ++k)
    {
        const auto d = 20.0 * std::log10 ((output[k] / po + 1e-12) / (reference[k] / pr + 1e-12));
        sum += d * d;
    }
    return std::sqrt (sum / (double) (high - low + 1));
}

// Median fundamental over 40 ms frames by normalised autocorrelation: the
// first lag (60-400 Hz) reaching 90 % of the best, refined by a parabola.
double fundamental (const std::vector<double>& signal)
{
    const size_t frame = 2048, minLag = (size_t) (rate / 400.0), maxLag = (size_t) (rate / 60.0);
    std::vector<double> found;
    for (size_t start = 0; start + frame + maxLag + 1 <= signal.size(); start += frame / 2)
    {
        std::vector<double> r (maxLag + 2, 0.0);
        double energy = 0.0;
        for (size_t i = 0; i < frame; ++i)
            energy += signal[start + i] * signal[start + i];
        if (energy <= 1e-9)
            continue;
        for (auto lag = minLag - 1; lag <= maxLag + 1; ++lag)
        {
            double s = 0.0, e = 0.0;
            for (size_t i = 0; i < frame; ++i)
            {
                s += signal[start + i] * signal[start + i + lag];
                e += signal[start + i + lag] * signal[start + i + lag];
            }
            r[lag] = s / std::sqrt (energy * e + 1e-30);
        }
        auto best = minLag;
        for (auto lag = minLag; lag <= maxLag; ++lag)
            if (r[lag] > r[best])
                best = lag;
        auto lag = minLag;
        while (lag < best && ! (r[lag] >= 0.9 * r[best] && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]))
            ++lag;
        const auto denominator = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
        const auto offset = denominator < 0.0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / denominator : 0.0;
        found.push_back (rate / ((double) lag + offset));
    }
    return median (found);
}

//==============================================================================
// The run: every variant on every material under every condition.

const std::vector<Condition> conditions {
    { 0.25, 0 }, { 0.5, 0 }, { 0.75, 0 }, { 1.0, 0 }, { 1.25, 0 }, { 1.5, 0 },
    { 0.5, 3 }, { 1.0, 3 }, { 1.5, 3 },
};

struct Material
{
    Audio sine, piano, drums, vowel, song;
    std::vector<double> attacks;     // the drums' attacks in the original
    std::vector<double> chord;       // the piano's notes as its samples play them
    std::vector<double> vowelSpectrum;
    double sineEnd = 0.0;            // where the sine stops, as measured
    double vowelF0 = 0.0;
};

constexpr double sineFrom = 0.5, sineTo = 3.5;      // the steady middle, input seconds
constexpr double pianoFrom = 0.6, pianoTo = 2.6;    // after the hammer, before much decay
const std::vector<double> chordNotes { 261.6256, 329.6276, 391.9954 };  // C4 E4 G4, equal temperament

std::vector<double> vowelMiddle (const Audio& audio, double inputSeconds, const Condition& c)
{
    return outputSpan (audio, 0.25 * inputSeconds, 0.75 * inputSeconds, c);
}

struct Row
{
    double sine = 0.0, piano = 0.0, duration = 0.0, tail = 0.0, lsd = 0.0, f0 = 0.0;
    Transients drums;
    double cpu = 0.0, p99 = 0.0, worst = 0.0;  // song: CPU s per input s; block % of its time
    bool hasCpu = false;
};

double worstOf (const std::vector<double>& errors)
{
    double worst = 0.0;
    for (auto e : errors)
        if (std::abs (e) > std::abs (worst))
            worst = e;
    return worst;
}

Row measure (const Material& m, const std::function<Run (const Audio&)>& process, const Condition& c,
             const juce::File& keep, const std::string& name)
{
    Row row;
    auto save = [&] (const std::string& what, const Run& run) {
        if (keep == juce::File())
            return;
        auto file = name + " " + c.label() + " " + what + ".wav";
        writeWav (keep.getChildFile (juce::File::createLegalFileName (file).replaceCharacter (' ', '_')), run.output);
    };
    const auto sine = process (m.sine);
    save ("sine", sine);
    row.sine = pitchErrors (sine.output, c, sineFrom, sineTo, { 440.0 })[0];
    row.duration = toneEnd (sine.output) / (m.sineEnd / c.speed);
    row.tail = ((double) sine.output.frames() - (double) m.sine.frames() / c.speed) / rate;

    const auto piano = process (m.piano);
    save ("piano", piano);
    row.piano = worstOf (pitchErrors (piano.output, c, pianoFrom, pianoTo, m.chord));

    const auto drums = process (m.drums);
    save ("drums", drums);
    row.drums = transients (drums.output, c, m.attacks);

    const auto vowel = process (m.vowel);
    save ("vowel", vowel);
    const auto middle = vowelMiddle (vowel.output, m.vowel.seconds(), c);
    const auto scale = std::pow (2.0, c.semitones / 12.0);
    row.lsd = logSpectralDistance (meanSpectrum (middle), m.vowelSpectrum, scale);
    row.f0 = cents (fundamental (middle), m.vowelF0 * scale);

    const auto song = process (m.song);
    save ("song", song);
    if (! song.blockSeconds.empty())
    {
        row.hasCpu = true;
        row.cpu = song.cpuSeconds / m.song.seconds();
        row.p99 = 100.0 * percentile (song.blockSeconds, 0.99) / blockSeconds;
        row.worst = 100.0 * *std::max_element (song.blockSeconds.begin(), song.blockSeconds.end()) / blockSeconds;
    }
    return row;
}

std::string fixed (double v, int places, bool sign = false)
{
    if (std::isnan (v))
        return "n/a";
    std::ostringstream s;
    if (sign)
        s << std::showpos;
    s << std::fixed << std::setprecision (places) << v;
    return s.str();
}

void table (const std::string& title, const std::vector<std::string>& names,
            const std::vector<std::vector<Row>>& rows, const std::function<std::string (const Row&)>& cell)
{
    std::cout << "\n### " << title << "\n\n| variant |";
    for (const auto& c : conditions)
        std::cout << ' ' << c.label() << " |";
    std::cout << "\n| --- |";
    for (size_t i = 0; i < conditions.size(); ++i)
        std::cout << " ---: |";
    std::cout << '\n';
    for (size_t v = 0; v < names.size(); ++v)
    {
        std::cout << "| " << names[v] << " |";
        for (const auto& row : rows[v])
            std::cout << ' ' << cell (row) << " |";
        std::cout << '\n';
    }
}

int run (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: stretch_bench MATERIAL_FOLDER [--keep OUT_FOLDER] [--only NAME]\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::File keep;
    std::string only;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--keep")
            keep = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else if (option == "--only")
            only = argv[i + 1];
        else
            throw std::runtime_error ("unknown option " + option);
    }
    if (keep != juce::File() && ! keep.createDirectory())
        throw std::runtime_error ("cannot create " + keep.getFullPathName().toStdString());

    Material m;
    m.sine = readWav (folder.getChildFile ("sine.wav"));
    m.piano = readWav (folder.getChildFile ("piano.wav"));
    m.drums = readWav (folder.getChildFile ("drums.wav"));
    m.vowel = readWav (folder.getChildFile ("vowel.wav"));
    m.song = readWav (folder.getChildFile ("song.wav"));
    {
        std::ifstream onsets (folder.getChildFile ("drums.onsets").getFullPathName().toStdString());
        const Envelope original (highs (m.drums, 0.0, m.drums.seconds()));
        for (double t; onsets >> t;)
            m.attacks.push_back (locateOnset (original, t).attack);
        if (m.attacks.empty())
            throw std::runtime_error ("drums.onsets is missing or empty");
    }
    const Condition unchanged { 1.0, 0.0 };
    m.sineEnd = toneEnd (m.sine);
    // The soundfont's piano is not tuned to the cent; a stretcher is held to
    // the notes as the original plays them.
    const auto pianoOriginal = mono (m.piano, pianoFrom, pianoTo);
    for (auto note : chordNotes)
        m.chord.push_back (peakFrequency (pianoOriginal, note));
    const auto vowelOriginal = vowelMiddle (m.vowel, m.vowel.seconds(), unchanged);
    m.vowelSpectrum = meanSpectrum (vowelOriginal);
    m.vowelF0 = fundamental (vowelOriginal);

    // The original through every measure: the zero each stretcher is held to.
    const auto reference = measure (m, identity, unchanged, {}, "original");
    std::cout << "## Original, unstretched (the measures' zero)\n\n"
              << "sine " << fixed (reference.sine, 2, true) << " cents, piano worst note "
              << fixed (reference.piano, 2, true) << " cents (its notes against equal temperament: "
              << fixed (cents (m.chord[0], chordNotes[0]), 1, true) << ", "
              << fixed (cents (m.chord[1], chordNotes[1]), 1, true) << ", "
              << fixed (cents (m.chord[2], chordNotes[2]), 1, true) << " cents), duration ratio " << fixed (reference.duration, 4)
              << " (tail " << fixed (1000.0 * reference.tail, 1) << " ms)"
              << ", drums: rise " << fixed (1000.0 * reference.drums.rise, 2) << " ms, pre-echo "
              << fixed (reference.drums.preEcho, 1) << " dB, onset shift "
              << fixed (1000.0 * reference.drums.shift, 2) << " ms, attacks per hit "
              << fixed (reference.drums.attacksPerHit, 2) << ", vowel: distance "
              << fixed (reference.lsd, 2) << " dB, f0 " << fixed (reference.f0, 2, true) << " cents ("
              << fixed (m.vowelF0, 1) << " Hz)\n";

    std::vector<std::string> names;
    std::vector<std::vector<Row>> rows;
    for (const auto& variant : variants())
    {
        if (variant.name.find (only) == std::string::npos)
            continue;
        names.push_back (variant.name);
        rows.emplace_back();
        for (const auto& c : conditions)
        {
            std::cerr << variant.name << ", " << c.label() << '\n';
            rows.back().push_back (measure (
                m, [&] (const Audio& a) { return stretch (variant, a, c); }, c, keep, variant.name));
        }
    }

    table ("Sine 440 Hz: pitch error, cents", names, rows, [] (const Row& r) { return fixed (r.sine, 1, true); });
    table ("Piano C4 E4 G4: worst note's pitch error against the original's notes, cents", names, rows,
           [] (const Row& r) { return fixed (r.piano, 1, true); });
    table ("Duration: where the sine ends in the output / (where it ends in the input / speed)", names, rows,
           [] (const Row& r) { return fixed (r.duration, 4); });
    table ("Length of the whole output against input length / speed, ms (tail after the end)", names, rows,
           [] (const Row& r) { return fixed (1000.0 * r.tail, 1, true); });
    table ("Drums: median rise time 10-90 %, ms (original " + fixed (1000.0 * reference.drums.rise, 2) + ")",
           names, rows, [] (const Row& r) { return fixed (1000.0 * r.drums.rise, 2); });
    table ("Drums: median pre-echo, 30 ms before / 30 ms after, dB (original "
               + fixed (reference.drums.preEcho, 1) + ")",
           names, rows, [] (const Row& r) { return fixed (r.drums.preEcho, 1); });
    table ("Drums: attacks heard per hit played (1.00: each once)", names, rows,
           [] (const Row& r) { return fixed (r.drums.attacksPerHit, 2); });
    table ("Drums: median onset shift against attack / speed, ms", names, rows,
           [] (const Row& r) { return fixed (1000.0 * r.drums.shift, 2, true); });
    table ("Vowel: log-spectral distance to the original's mean spectrum, dB", names, rows,
           [] (const Row& r) { return fixed (r.lsd, 2); });
    table ("Vowel: f0 error, cents", names, rows, [] (const Row& r) { return fixed (r.f0, 1, true); });
    table ("Song: CPU seconds per second of input, one thread", names, rows,
           [] (const Row& r) { return fixed (r.cpu, 4); });
    table ("Song: 99th percentile CPU time of one 512-frame block, % of its 10.67 ms", names, rows,
           [] (const Row& r) { return fixed (r.p99, 2); });
    table ("Song: worst block, % of 10.67 ms", names, rows, [] (const Row& r) { return fixed (r.worst, 1); });
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "stretch_bench: " << e.what() << '\n';
        return 1;
    }
}
