#include "analysis/BarFinder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

double hertz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

// A short song made on the spot: a sine chord held through each bar and
// changing every bar, a bass note and a kick on one place of the bar, and
// optionally hats on every beat. Everything the bar finder needs to know
// about it comes back with it: the beats, and the chords as the chord run
// would report them.
struct Song
{
    int meter = 4;
    double bpm = 120.0;
    int bars = 8;
    int pickup = 0;          // beats before the first downbeat
    int accent = 0;          // the place in the bar (0 = one) of the bass note and the kick
    bool hats = true;
    double chordLead = 0.0;  // beats by which every chord change comes early
    bool withChords = true;
};

struct Rendered
{
    std::vector<float> mono;
    std::vector<double> beats;
    std::vector<int> inBar;  // the truth
    juce::Array<ChordSpan> chords;
};

Rendered render (const Song& song)
{
    Rendered r;
    const auto beat = 60.0 / song.bpm;
    const auto first = 0.5;  // the first beat, the pickup's if there is one
    const auto count = song.pickup + song.bars * song.meter;
    r.mono.assign ((size_t) ((first + (count + 1) * beat) * rate), 0.0f);

    auto add = [&] (double start, double length, auto&& voice) {
        const auto from = (size_t) std::llround (start * rate);
        for (size_t i = 0; i < (size_t) (length * rate) && from + i < r.mono.size(); ++i)
            r.mono[from + i] += (float) voice (i / rate);
    };

    juce::uint32 noise = 12345u;
    auto white = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return (noise >> 8) * (2.0 / 16777216.0) - 1.0;
    };

    const int progression[][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    const char* labels[] = { "C:maj", "A:min", "F:maj", "G:maj" };

    for (int k = 0; k < count; ++k)
    {
        const auto t = first + k * beat;
        r.beats.push_back (t);
        const auto place = ((k - song.pickup) % song.meter + song.meter) % song.meter;
        r.inBar.push_back (place + 1);
        const auto bar = (k - song.pickup + song.meter * 4) / song.meter;  // never negative
        const auto& chord = progression[bar % 4];

        // The chord sounds on every beat, a touch louder nowhere: the harmony
        // alone says where the bar starts.
        for (auto note : chord)
            add (t, beat, [f = hertz (note)] (double s) { return 0.08 * std::sin (twoPi * f * s) * std::exp (-2.0 * s); });

        if (place == song.accent)
        {
            add (t, beat, [f = hertz (chord[0] - 24)] (double s) { return 0.35 * std::sin (twoPi * f * s) * std::exp (-1.5 * s); });
            add (t, 0.15, [] (double s) { return 0.6 * std::sin (twoPi * (50.0 + 60.0 * std::exp (-30.0 * s)) * s) * std::exp (-25.0 * s); });
        }
        if (song.hats)
            add (t, 0.05, [&white] (double s) { return 0.15 * white() * std::exp (-80.0 * s); });
    }

    if (song.withChords)
    {
        // One span a bar, from the bar's first beat (or a little before it).
        for (int k = 0; k < count; ++k)
        {
            const auto place = ((k - song.pickup) % song.meter + song.meter) % song.meter;
            if (k > 0 && place != 0)
                continue;
            const auto bar = (k - song.pickup + song.meter * 4) / song.meter;
            ChordSpan span;
            span.start = std::max (0.0, r.beats[(size_t) k] - (k > 0 ? song.chordLead * beat : 0.0));
            span.label = labels[bar % 4];
            if (! r.chords.isEmpty())
                r.chords.getReference (r.chords.size() - 1).end = span.start;
            r.chords.add (span);
        }
        r.chords.getReference (r.chords.size() - 1).end = r.mono.size() / rate;
    }
    return r;
}

BarFinder::Bars placeBars (const Rendered& r)
{
    BarFinder finder (rate);
    // Fed in uneven blocks, as a decoder hands them out.
    for (size_t at = 0; at < r.mono.size(); at += 3001)
        finder.add (r.mono.data() + at, (int) std::min<size_t> (3001, r.mono.size() - at));
    return finder.place (r.beats, r.chords);
}

TEST (BarFinder, FindsTheMeterAndTheDownbeat)
{
    struct Case { const char* what; Song song; } const cases[] = {
        { "4/4 with hats", { 4, 120.0, 8, 0, 0, true, 0.0, true } },
        { "3/4 with hats", { 3, 150.0, 10, 0, 0, true, 0.0, true } },
        { "4/4, chords and bass only, slow", { 4, 72.0, 6, 0, 0, false, 0.0, true } },
        { "3/4, chords and bass only", { 3, 96.0, 8, 0, 0, false, 0.0, true } },
        { "4/4 opening on a one-beat pickup", { 4, 110.0, 8, 1, 0, true, 0.0, true } },
        { "3/4 opening on a two-beat pickup", { 3, 132.0, 10, 2, 0, true, 0.0, true } },
        { "4/4, every chord pushed an eighth early", { 4, 100.0, 8, 0, 0, true, 0.5, true } },
        { "4/4, no chords: the bass and kick alone", { 4, 120.0, 8, 3, 0, true, 0.0, false } },
        { "3/4, no chords: the bass and kick alone", { 3, 140.0, 10, 1, 0, true, 0.0, false } },
    };
    for (const auto& c : cases)
    {
        const auto r = render (c.song);
        const auto bars = placeBars (r);
        EXPECT_EQ (bars.beatsPerBar, c.song.meter) << c.what;
        EXPECT_EQ (bars.inBar, r.inBar) << c.what;
    }
}

// A bass and a kick on three of every four-beat bar, and the chords
// changing on one: the harmony decides. Accents land off the bar line all
// the time (a half-time groove's snare, a reggae kick on three, a pushed
// bass), while a chord changing in the middle of bar after bar is rare.
TEST (BarFinder, TheHarmonyOutweighsAnAccentOffTheBarLine)
{
    for (auto accent : { 1, 2, 3 })
    {
        const auto r = render ({ 4, 112.0, 8, 0, accent, true, 0.0, true });
        const auto bars = placeBars (r);
        EXPECT_EQ (bars.beatsPerBar, 4) << accent;
        EXPECT_EQ (bars.inBar, r.inBar) << "accent on " << accent + 1;
    }
}

// A chord run misses a change now and then and sees a short one that is
// not there: the bars stay where the rest of the song puts them.
TEST (BarFinder, AStrayOrMissingChordChangeMovesNothing)
{
    auto r = render ({ 4, 120.0, 8, 0, 2, false, 0.0, true });  // accent on three: the chords must carry it
    auto& chords = r.chords;
    // Merge the third bar's chord into the second's...
    chords.getReference (1).end = chords.getReference (2).end;
    chords.remove (2);
    // ...and put a half-beat glitch on the second beat of the fifth bar.
    const auto glitch = r.beats[17];
    for (int c = 0; c < chords.size(); ++c)
        if (chords[c].start < glitch && glitch < chords[c].end)
        {
            ChordSpan tail = chords[c], blip = chords[c];
            blip.start = glitch;
            blip.end = tail.start = glitch + 0.25;
            blip.label = "E:min";
            chords.getReference (c).end = glitch;
            chords.insert (c + 1, blip);
            chords.insert (c + 2, tail);
            break;
        }
    const auto bars = placeBars (r);
    EXPECT_EQ (bars.beatsPerBar, 4);
    EXPECT_EQ (bars.inBar, r.inBar);
}

// A beat tracker that loses a beat moves every bar after it; the harmony
// shows it and the bars follow, on both sides of the slip.
TEST (BarFinder, FollowsTheBarsAcrossABeatTheTrackerLost)
{
    for (auto meter : { 4, 3 })
    {
        auto r = render ({ meter, 120.0, 16, 0, 0, true, 0.0, true });
        const auto lost = (size_t) (7 * meter + 1);  // the second beat of the eighth bar
        r.beats.erase (r.beats.begin() + (long) lost);
        r.inBar.erase (r.inBar.begin() + (long) lost);

        const auto bars = placeBars (r);
        ASSERT_EQ (bars.beatsPerBar, meter);
        // In the bar of the slip itself either reading is fair.
        for (size_t i = 0; i < r.beats.size(); ++i)
        {
            if (i + 1 >= lost && i + 1 < lost + (size_t) meter)
                continue;
            EXPECT_EQ (bars.inBar[i], r.inBar[i]) << meter << "/4, beat " << i;
        }
    }
}

TEST (BarFinder, OddInputsGiveAnAnswerOfTheRightShape)
{
    const auto r = render ({ 4, 120.0, 4, 0, 0, true, 0.0, true });
    BarFinder finder (rate);
    finder.add (r.mono.data(), (int) r.mono.size());

    const auto none = finder.place ({}, r.chords);
    EXPECT_TRUE (none.inBar.empty());

    // One beat; beats far past the end of the sound; a beat doubled.
    const std::vector<std::vector<double>> beatLists { { 1.0 }, { 100.0, 100.5, 101.0, 101.5, 102.0 },
                                                       { 1.0, 1.5, 1.5, 2.0, 2.5, 3.0, 3.5 } };
    for (const auto& beats : beatLists)
    {
        const auto bars = finder.place (beats, r.chords);
        ASSERT_EQ (bars.inBar.size(), beats.size());
        EXPECT_TRUE (bars.beatsPerBar == 3 || bars.beatsPerBar == 4);
        for (auto p : bars.inBar)
            EXPECT_TRUE (p >= 1 && p <= bars.beatsPerBar) << p;
    }

    // A finder fed nothing, and no chords.
    const auto silent = BarFinder (rate).place (r.beats, {});
    ASSERT_EQ (silent.inBar.size(), r.beats.size());
    for (size_t i = 1; i < silent.inBar.size(); ++i)
        EXPECT_EQ (silent.inBar[i], silent.inBar[i - 1] % silent.beatsPerBar + 1);
}
} // namespace
