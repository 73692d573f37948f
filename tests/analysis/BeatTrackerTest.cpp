#include "Fixtures.h"

#include "analysis/BeatTracker.h"

#include <dsp/onsets/DetectionFunction.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

constexpr double rate = 44100.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The sound being mixed: voices added at their times over silence, each
// note fading out over its last 10 ms (a note cut off clicks, and a click is
// an onset of its own), with a seeded noise for the drums.
struct Mix
{
    Mix (double seconds, std::uint32_t noiseSeed) : out ((size_t) (seconds * rate), 0.0f), seed (noiseSeed) {}

    double noise()
    {
        seed = seed * 1664525u + 1013904223u;
        return (double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0;
    }

    template <typename Voice>
    void add (double at, double length, Voice&& voice)
    {
        const auto first = (size_t) (at * rate);
        const auto count = (size_t) (length * rate);
        const auto fade = (size_t) (0.01 * rate);
        for (size_t i = 0; i < count && first + i < out.size(); ++i)
            out[first + i] += (float) (voice ((double) i / rate) * std::min (1.0, (double) (count - i) / (double) fade));
    }

    std::vector<float> out;
    std::uint32_t seed;
};

// A small band made on the spot: kick on the bar's first beat (and its
// middle in 4/4), snare on the others, a hi-hat on every eighth, a sine
// bass on every beat and a sine-tone triad per beat, the chord changing
// every bar. The tempo may change once, at `stepAt` seconds.
struct Song
{
    double bpm = 120.0;
    int beatsPerBar = 4;
    double seconds = 20.0;
    double stepAt = 0.0;      // 0: no change
    double bpmAfter = 0.0;
    double start = 0.3;       // the first beat

    std::vector<double> beats() const
    {
        std::vector<double> times;
        for (auto t = start; t < seconds - 0.5;)
        {
            times.push_back (t);
            t += 60.0 / (stepAt > 0.0 && t >= stepAt ? bpmAfter : bpm);
        }
        return times;
    }

    std::vector<float> render() const
    {
        Mix mix (seconds, 12345);
        const auto noise = [&mix] { return mix.noise(); };
        const auto add = [&mix] (double at, double length, auto&& voice) { mix.add (at, length, voice); };
        const double roots[] = { 110.0, 146.83, 98.0, 130.81 };
        const auto grid = beats();
        for (size_t k = 0; k < grid.size(); ++k)
        {
            const auto t = grid[k];
            const auto length = k + 1 < grid.size() ? grid[k + 1] - t : 60.0 / bpm;
            const auto inBar = (int) (k % (size_t) beatsPerBar);
            const auto root = roots[(k / (size_t) beatsPerBar) % 4];
            const bool kick = inBar == 0 || (beatsPerBar == 4 && inBar == 2);
            if (kick)
                add (t, 0.25, [] (double s) { return 0.7 * std::sin (twoPi * (50.0 + 60.0 * std::exp (-s / 0.03)) * s) * std::exp (-s / 0.08); });
            else
                add (t, 0.2, [&] (double s) {
                    return (0.45 * noise() + 0.3 * std::sin (twoPi * 185.0 * s)) * std::exp (-s / 0.05);
                });
            for (int half = 0; half < 2; ++half)
                add (t + half * length / 2.0, 0.06, [&, half] (double s) {
                    return (half == 0 ? 0.12 : 0.08) * noise() * std::exp (-s / 0.012);
                });
            const auto bass = inBar == 0 ? root / 2.0 : root * 0.75;
            add (t, length * 0.9, [=] (double s) { return 0.25 * std::sin (twoPi * bass * s) * std::exp (-s / 0.4); });
            add (t, length * 0.9, [=] (double s) {
                const auto env = 0.06 * std::exp (-s / 0.3);
                return env * (std::sin (twoPi * root * 2.0 * s) + std::sin (twoPi * root * 2.52 * s) + std::sin (twoPi * root * 3.0 * s));
            });
        }
        return mix.out;
    }
};

// A half-time groove whose beat the onsets alone leave open: kick on one
// and the "and" of two, the snare on three only (it reads as a backbeat at
// half speed), hi-hats on the eighths, a syncopated bass (one, the last
// sixteenth of one, the "and"s of two, three and four, the last one pushing
// the next bar's root) and a pad, a new chord every bar. The song ends on
// the next bar's downbeat with a final chord.
struct Groove
{
    double bpm = 100.0;
    double seconds = 24.0;
    double start = 0.4;

    double beatLength() const { return 60.0 / bpm; }
    int bars() const { return (int) ((seconds - 1.0 - start) / (4.0 * beatLength())); }

    std::vector<double> beats() const
    {
        std::vector<double> times;
        for (int k = 0; k <= bars() * 4; ++k)
            times.push_back (start + k * beatLength());
        return times;
    }

    // The chords as the chord run reports them: one a bar, each change a
    // tenth of a beat early, "N" before the first and after the last.
    juce::Array<ChordSpan> chords() const
    {
        const char* names[] = { "A", "D", "G", "C" };
        juce::Array<ChordSpan> spans;
        const auto early = 0.1 * beatLength();
        spans.add ({ 0.0, start - early, "N" });
        for (int bar = 0; bar < bars(); ++bar)
            spans.add ({ start + bar * 4 * beatLength() - early, start + (bar + 1) * 4 * beatLength() - early, names[bar % 4] });
        spans.add ({ spans.getLast().end, spans.getLast().end + 1.0, names[bars() % 4] });
        spans.add ({ spans.getLast().end, seconds, "N" });
        return spans;
    }

    static double pad (double root, double s)
    {
        const auto env = 0.05 * std::min (1.0, s / 0.03);
        return env * (std::sin (twoPi * root * 2.0 * s) + std::sin (twoPi * root * 2.52 * s) + std::sin (twoPi * root * 3.0 * s));
    }

    std::vector<float> render() const
    {
        Mix mix (seconds, 777);
        const auto noise = [&mix] { return mix.noise(); };
        const auto add = [&mix] (double at, double length, auto&& voice) { mix.add (at, length, voice); };
        const double roots[] = { 110.0, 146.83, 98.0, 130.81 };
        const auto beat = beatLength();
        for (int bar = 0; bar < bars(); ++bar)
        {
            const auto b0 = start + bar * 4 * beat;
            const auto root = roots[bar % 4];
            const auto next = roots[(bar + 1) % 4];
            for (auto at : { 0.0, 1.5 })
                add (b0 + at * beat, 0.25, [] (double s) { return 0.7 * std::sin (twoPi * (50.0 + 60.0 * std::exp (-s / 0.03)) * s) * std::exp (-s / 0.08); });
            add (b0 + 2.0 * beat, 0.2, [&] (double s) { return (0.5 * noise() + 0.3 * std::sin (twoPi * 185.0 * s)) * std::exp (-s / 0.05); });
            for (int i = 0; i < 8; ++i)
                add (b0 + i * beat / 2.0, 0.06, [&, i] (double s) { return (i % 2 == 0 ? 0.1 : 0.07) * noise() * std::exp (-s / 0.012); });
            const std::pair<double, double> bass[] = { { 0.0, root }, { 0.75, root }, { 1.5, root * 1.5 }, { 2.5, root }, { 3.5, next } };
            for (auto [at, pitch] : bass)
                add (b0 + at * beat, 0.45 * beat, [pitch = pitch / 2.0] (double s) { return 0.3 * std::sin (twoPi * pitch * s) * std::exp (-s / 0.3); });
            add (b0, 4 * beat - 0.05, [=] (double s) { return pad (root, s); });
        }
        const auto last = start + bars() * 4 * beat;
        const auto home = roots[bars() % 4];
        add (last, seconds - last, [=] (double s) { return (0.3 * std::sin (twoPi * home / 2.0 * s) + pad (home, s)) * std::exp (-s / 0.2); });
        return mix.out;
    }
};

BeatTracker::Beats track (const std::vector<float>& samples, const juce::Array<ChordSpan>& chords = {})
{
    BeatTracker tracker (rate);
    // Blocks of an odd size, as a decoder hands them out.
    constexpr size_t block = 3001;
    for (size_t at = 0; at < samples.size(); at += block)
        tracker.add (samples.data() + at, (int) std::min (block, samples.size() - at));
    return tracker.finish (chords);
}

// Every true beat from the first to the last found one has a found beat
// within 30 ms, and every found beat a true one; the found beats cover the
// song but for its first and last beat. Beats within `settling` seconds of
// `change` are left out: the tracker weighs the tempo over a few seconds,
// so it moves to a new tempo over a beat or two around the change.
void expectOnTheBeat (const std::vector<double>& found, const std::vector<double>& truth, const std::string& song,
                      double change = -1.0, double settling = 0.0)
{
    ASSERT_GE (found.size(), truth.size() - 2) << song;
    const auto nearest = [] (const std::vector<double>& in, double t) {
        double best = 1e9;
        for (auto x : in)
            best = std::min (best, std::abs (x - t));
        return best;
    };
    const auto settled = [&] (double t) { return std::abs (t - change) > settling; };
    for (auto t : found)
    {
        if (settled (t))
        {
            EXPECT_LE (nearest (truth, t), 0.03) << song << ": found beat at " << t << " s";
        }
    }
    for (auto t : truth)
    {
        if (settled (t) && t >= found.front() - 0.03 && t <= found.back() + 0.03)
        {
            EXPECT_LE (nearest (found, t), 0.03) << song << ": true beat at " << t << " s";
        }
    }
}

TEST (BeatTracker, FindsTheBeatAMusicianCountsAtSlowMiddleAndFastTempiAndInThreeFour)
{
    const Song songs[] = {
        { 60.0, 4, 24.0 },
        { 96.0, 4 },
        { 140.0, 4 },
        { 150.0, 3 },   // the beat, not the bar (50 BPM)
    };
    for (const auto& song : songs)
    {
        const auto name = std::to_string ((int) song.bpm) + " BPM in " + std::to_string (song.beatsPerBar);
        const auto found = track (song.render());
        EXPECT_NEAR (found.tempo.bpm, song.bpm, 0.01 * song.bpm) << name;
        EXPECT_TRUE (found.tempo.stable) << name;
        EXPECT_EQ (found.tempo.note, text ("周期估算稳定；仍请试听核对节拍层级")) << name;
        expectOnTheBeat (found.times, song.beats(), name);
    }
}

// Harmony that changes once a bar settles what the onsets leave open: a
// half-time groove is counted at its tempo, not as a slow backbeat at half
// of it. A few wrong chords (a change the chord run missed, a stray one)
// do not undo it, and chords that never change (none found: all "N")
// leave the onsets to decide alone, as with no chords at all.
TEST (BeatTracker, CountsAHalfTimeGrooveAtTheTempoItsHarmonyChangesOn)
{
    for (auto bpm : { 96.0, 150.0 })
    {
        const Groove groove { bpm };
        const auto name = "half-time at " + std::to_string ((int) bpm) + " BPM";
        const auto samples = groove.render();
        const auto chords = groove.chords();
        const auto found = track (samples, chords);
        EXPECT_NEAR (found.tempo.bpm, bpm, 0.01 * bpm) << name;
        expectOnTheBeat (found.times, groove.beats(), name);

        auto spoilt = chords;
        spoilt.getReference (3).label = spoilt[2].label;                     // a missed change
        const auto middle = spoilt[6];                                       // a stray chord in a bar
        spoilt.getReference (6).end = middle.start + 2.0 * groove.beatLength();
        spoilt.insert (7, { spoilt[6].end, middle.end, "E" });
        const auto despiteErrors = track (samples, spoilt);
        EXPECT_NEAR (despiteErrors.tempo.bpm, bpm, 0.01 * bpm) << name << " with wrong chords";
        expectOnTheBeat (despiteErrors.times, groove.beats(), name + " with wrong chords");

        auto unchanging = chords;
        for (auto& span : unchanging)
            span.label = "N";
        EXPECT_EQ (track (samples, unchanging).times, track (samples).times) << name;
    }
}

TEST (BeatTracker, FollowsASuddenChangeOfTempoAndCallsItUnstable)
{
    Song song { 100.0, 4, 30.0, 15.0, 130.0 };
    const auto found = track (song.render());
    expectOnTheBeat (found.times, song.beats(), "100 then 130 BPM", song.stepAt, 2.0);
    EXPECT_FALSE (found.tempo.stable);
    EXPECT_EQ (found.tempo.note, text ("节奏需复核；可能存在节拍层级或变速歧义"));
}

TEST (BeatTracker, DrawsTheLineAtEightSecondsAndFindsNoBeatInSilence)
{
    const auto silence = track (std::vector<float> ((size_t) (20 * rate), 0.0f));
    EXPECT_TRUE (silence.times.empty());
    EXPECT_EQ (silence.tempo.bpm, 0.0);
    EXPECT_FALSE (silence.tempo.stable);
    EXPECT_EQ (silence.tempo.note, text ("未检测到明确节奏，请手动设置BPM"));

    // Just over the shortest song the tracker has the least to go on.
    const Song barelyLong { 120.0, 4, 8.5 };
    const auto barely = track (barelyLong.render());
    EXPECT_NEAR (barely.tempo.bpm, 120.0, 1.2);
    expectOnTheBeat (barely.times, barelyLong.beats(), "8.5 s at 120 BPM");

    // Five seconds of clear beats are still too short a song.
    const auto shortSong = track (Song { 120.0, 4, 5.0 }.render());
    EXPECT_TRUE (shortSong.times.empty());
    EXPECT_EQ (shortSong.tempo.bpm, 0.0);
    EXPECT_EQ (shortSong.tempo.note, text ("音频少于8秒，无法可靠检测BPM"));
}

TEST (BeatTracker, KeepsTheBeatThroughSamplesADamagedFileDecodesToNaN)
{
    const Song song { 96.0, 4 };
    auto samples = song.render();
    for (size_t i = 5 * (size_t) rate; i < 6 * (size_t) rate; i += 7)
        samples[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    const auto found = track (samples);
    EXPECT_NEAR (found.tempo.bpm, 96.0, 1.0);
    expectOnTheBeat (found.times, song.beats(), "96 BPM with NaN and infinity");
}
} // namespace

// The onset function is qm-dsp's spectral difference, computed from the
// magnitudes alone: the library's own DetectionFunction, which measures the
// phases too, gives the same values frame by frame.
TEST (BeatOnsets, TheSpectralDifferenceIsQmDspsOwn)
{
    constexpr int frames = 400;
    std::vector<float> samples ((size_t) (frames * BeatAnalysis::hop));
    juce::Random random (23);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = (double) i / rate;
        const auto burst = std::fmod (t, 0.37) < 0.02 ? random.nextFloat() - 0.5f : 0.0f;
        samples[i] = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) * (1.0 + std::sin (t * 3.0))) + burst;
    }

    BeatAnalysis::OnsetStream stream (rate);
    stream.add (samples.data(), (int) samples.size());
    const auto ours = stream.finish().strength;

    DFConfig config {};
    config.stepSize = (unsigned int) BeatAnalysis::hop;
    config.frameLength = (unsigned int) BeatAnalysis::window;
    config.DFType = DF_SPECDIFF;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;
    DetectionFunction library (config);
    // Frames centred on each hop, the song's start padded with silence.
    std::vector<double> frame ((size_t) BeatAnalysis::window);
    ASSERT_EQ (ours.size(), (size_t) frames);
    for (int f = 0; f < frames; ++f)
    {
        for (int j = 0; j < BeatAnalysis::window; ++j)
        {
            const auto at = (long) f * BeatAnalysis::hop - BeatAnalysis::window / 2 + j;
            frame[(size_t) j] = at >= 0 && at < (long) samples.size() ? samples[(size_t) at] : 0.0;
        }
        const auto theirs = library.processTimeDomain (frame.data());
        ASSERT_NEAR (ours[(size_t) f], theirs, 1e-9 * std::max (1.0, std::abs (theirs))) << "frame " << f;
    }
}
