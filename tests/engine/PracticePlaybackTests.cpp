#include "PlaybackFixture.h"
#include "document/BeatGrid.h"

// Practice playback through the audio callback: the song slowed or sped up
// with its pitch kept, a loop at a slow speed, the trainer, the metronome
// and the count-in.

using namespace PlaybackFixture;

namespace
{
    // Renders until the preview has ended, tail and all (a minute at most).
    Output renderToEnd (ChordProcessor& p)
    {
        Output out;
        for (int b = 0; b < blocksFor (60.0) && (Access::transportPlaying (p) || Access::pitchTail (p)); ++b)
        {
            const auto more = render (p, 1);
            out.left.insert (out.left.end(), more.left.begin(), more.left.end());
            out.right.insert (out.right.end(), more.right.begin(), more.right.end());
        }
        return out;
    }

    // Where short sounds start: the first sample above `threshold` after at
    // least `gap` seconds below it.
    std::vector<int> onsets (const std::vector<float>& x, float threshold, double gap = 0.05)
    {
        std::vector<int> found;
        int quiet = (int) (gap * rate);
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (std::abs (x[i]) > threshold)
            {
                if (quiet >= (int) (gap * rate))
                    found.push_back ((int) i);
                quiet = 0;
            }
            else
                ++quiet;
        }
        return found;
    }

    float peakAround (const std::vector<float>& x, int at, int length)
    {
        float most = 0.0f;
        for (int i = std::max (0, at); i < std::min ((int) x.size(), at + length); ++i)
            most = std::max (most, std::abs (x[(size_t) i]));
        return most;
    }

    // A song that is silent but for a 5 ms burst at each of `marks` (seconds).
    std::function<float (int, juce::int64)> marked (std::vector<double> marks)
    {
        return [marks] (int, juce::int64 frame)
        {
            const double t = (double) frame / rate;
            for (double m : marks)
                if (t >= m && t < m + 0.005)
                    return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2000.0 * (t - m));
            return 0.0f;
        };
    }

    float silent (int, juce::int64) { return 0.0f; }

    // The song's grid: beats every `period` seconds from `first`, bars of
    // `meter` starting at the first beat.
    void withGrid (ChordProcessor& p, double first, double period, int meter)
    {
        auto doc = p.document();
        std::vector<double> times;
        std::vector<int> inBar;
        for (int k = 0; first + k * period <= doc.duration; ++k)
        {
            times.push_back (first + k * period);
            inBar.push_back (k % meter + 1);
        }
        doc.tempo = BeatGrid::make (times, inBar);
        p.replace (doc, false);
    }
}

TEST (PracticePlayback, AToneKeepsItsPitchAndTakesTheTimeOfItsSpeed)
{
    struct Case { double speed; int semitones; };
    for (const auto& c : { Case { 0.5, 0 }, Case { 1.5, 0 }, Case { 0.5, 3 }, Case { 1.5, -2 }, Case { 0.25, 0 } })
    {
        SCOPED_TRACE (testing::Message() << "speed " << c.speed << ", " << c.semitones << " semitones");
        Song song (sine440, 1.0);
        ASSERT_TRUE (song.loaded);
        auto& p = song.p;
        p.setSpeed (c.speed);
        playShifted (p, c.semitones);
        const auto out = renderToEnd (p);

        const int first = firstSound (out.left);
        int last = (int) out.size() - 1;
        while (last > 0 && std::abs (out.left[(size_t) last]) < 0.05f)
            --last;
        ASSERT_GE (first, 0);
        EXPECT_LE (first, 2) << "the song starts at once";
        EXPECT_NEAR ((last - first) / rate, 1.0 / c.speed, 0.03 / c.speed) << "a second of tone lasts a second over the speed";

        const double want = semitonesUp (440.0, c.semitones);
        const int window = 16384;
        const int middle = (first + last) / 2 - window / 2;
        ASSERT_GT (middle, 0);
        EXPECT_NEAR (TestAudio::peakFrequency (out.left.data() + middle, window, rate, 200.0, 1000.0), want, want * 0.01);
        EXPECT_NEAR (TestAudio::peakFrequency (out.right.data() + middle, window, rate, 200.0, 1000.0), want, want * 0.01);
    }
}

TEST (PracticePlayback, ALoopAtHalfSpeedWrapsAtTheSameSongPositions)
{
    // Bursts at 1.25 and 1.75 s inside a 1.0–2.0 s loop: at half speed each
    // pass takes two seconds and the bursts come at the same places in it.
    Song song (marked ({ 0.5, 1.25, 1.75, 2.5 }), 3.0);
    ASSERT_TRUE (song.loaded);
    auto& p = song.p;
    p.setSpeed (0.5);
    p.setPractice (1.0, 2.0, true);
    p.preview (true);

    std::vector<double> positions;
    const auto out = render (p, blocksFor (7.0), {}, [&] (int) { positions.push_back (p.position.load()); });
    const auto heard = onsets (out.left, 0.05f);
    ASSERT_GE (heard.size(), 6u);

    // 0.25 s of song into the loop at half speed is half a second in.
    const double pass = 2.0 * rate;
    for (size_t i = 0; i < 6; ++i)
    {
        const double expected = (i % 2 == 0 ? 0.5 : 1.5) * rate + (double) (i / 2) * pass;
        EXPECT_NEAR (heard[i], expected, 0.002 * rate) << "burst " << i;
    }
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_LT (heard[i] % (int) pass, (int) (1.9 * rate)) << "only the loop's bursts sound";

    int wraps = 0;
    for (size_t i = 1; i < positions.size(); ++i)
    {
        EXPECT_GE (positions[i], 1.0 - 1.0e-9);
        EXPECT_LE (positions[i], 2.0 + 1.0e-9);
        wraps += positions[i] < positions[i - 1] ? 1 : 0;
    }
    EXPECT_EQ (wraps, 3) << "the playhead shows song time and wraps with each pass";
}

TEST (PracticePlayback, TheTrainerPlaysEachPassFasterUpToItsTarget)
{
    struct Case { int from, step, to; std::vector<double> speeds; };
    const Case cases[] = {
        { 60, 5, 100, { 0.60, 0.65, 0.70, 0.75 } },
        { 90, 5, 100, { 0.90, 0.95, 1.00, 1.00 } },
        { 100, 20, 150, { 1.00, 1.20, 1.40, 1.50 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " → " << c.to << " by " << c.step);
        Song song (marked ({ 1.25 }), 3.0);
        ASSERT_TRUE (song.loaded);
        auto& p = song.p;
        p.setParameterValue ("trainerFrom", (float) c.from);
        p.setParameterValue ("trainerStep", (float) c.step);
        p.setParameterValue ("trainerTo", (float) c.to);
        p.setPractice (1.0, 2.0, true);
        p.setTrainer (true);
        EXPECT_EQ (p.speed(), c.from / 100.0) << "the trainer starts at its first speed";
        p.preview (true);

        // A pass is a second of song: the burst 0.25 s into it.
        double seconds = 0.0;
        for (double s : c.speeds)
            seconds += 1.0 / s;
        std::vector<double> speeds;
        const auto out = render (p, blocksFor (seconds - 0.2), {}, [&] (int) { speeds.push_back (p.speed()); });
        const auto heard = onsets (out.left, 0.05f);
        ASSERT_GE (heard.size(), c.speeds.size());

        double start = 0.0;
        for (size_t pass = 0; pass < c.speeds.size(); ++pass)
        {
            const double expected = (start + 0.25 / c.speeds[pass]) * rate;
            EXPECT_NEAR (heard[pass], expected, 0.01 * rate) << "pass " << pass;
            start += 1.0 / c.speeds[pass];
        }
        EXPECT_EQ (p.speed(), c.speeds.back()) << "the speed shows where the trainer got";
        EXPECT_TRUE (std::is_sorted (speeds.begin(), speeds.end()));
        p.service();
        EXPECT_EQ (p.library().front().speed, c.speeds.back()) << "the song keeps the speed it reached";
    }
}

TEST (PracticePlayback, TheMetronomeClicksOnTheSongsBeatsWithTheDownbeatAccented)
{
    struct Case { const char* name; bool grid; double speed; };
    for (const auto& c : { Case { "grid", true, 1.0 }, Case { "grid at half speed", true, 0.5 },
                           Case { "export tempo", false, 1.0 }, Case { "export tempo, faster", false, 1.25 } })
    {
        SCOPED_TRACE (c.name);
        Song song (silent, 4.0);
        ASSERT_TRUE (song.loaded);
        auto& p = song.p;
        std::vector<double> beats;
        if (c.grid)
        {
            // An uneven grid, 3/4 from 0.3 s, so the clicks follow its beats
            // rather than a tempo.
            auto doc = p.document();
            std::vector<int> inBar;
            for (double t = 0.3; t < 3.9; t += beats.size() % 2 == 0 ? 0.45 : 0.55)
            {
                beats.push_back (t);
                inBar.push_back ((int) (beats.size() - 1) % 3 + 1);
            }
            doc.tempo = BeatGrid::make (beats, inBar);
            p.replace (doc, false);
        }
        else
        {
            auto doc = p.document();
            doc.gridOffset = 0.25;
            p.replace (doc, false);
            p.setParameterValue ("bpm", 120.0f);
            for (double t = 0.25; t < 4.0; t += 0.5)
                beats.push_back (t);
        }
        p.setParameterValue ("metronome", 1.0f);
        p.setParameterValue ("metronomeLevel", 1.0f);
        p.setSpeed (c.speed);
        p.service();
        p.preview (true);
        const auto out = render (p, blocksFor (3.0 / c.speed));
        const auto heard = onsets (out.left, 0.001f, 0.02);

        std::vector<double> expected;
        for (double t : beats)
            if (t / c.speed < 3.0 / c.speed - 0.05)
                expected.push_back (t / c.speed * rate);
        ASSERT_EQ (heard.size(), expected.size());
        // At the song's own speed the song positions are the transport's,
        // which reads a few samples ahead of what sounds.
        const double tolerance = c.speed == 1.0 ? 4.0 : 0.002 * rate;
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR (heard[i], expected[i], tolerance) << "click " << i;

        // The bar's first beat is louder than the others.
        const int meter = c.grid ? 3 : 4;
        for (size_t i = 1; i < heard.size(); ++i)
        {
            const float bar = peakAround (out.left, heard[i - i % meter], 480);
            const float beat = peakAround (out.left, heard[i], 480);
            if (i % meter != 0)
                EXPECT_GT (bar, 1.4f * beat) << "click " << i;
        }
    }
}

TEST (PracticePlayback, ABarIsCountedInBeforeTheSongStarts)
{
    // `firstClickToSong` in seconds of song time: the wall time is that over the speed.
    struct Case { const char* name; double speed; double start; bool loop; int meter; double firstClickToSong; };
    const Case cases[] = {
        // From the loop start, on a beat: four clicks, the song on the fifth.
        { "loop start", 1.0, 1.0, true, 4, 2.0 },
        { "loop start at half speed", 0.5, 1.0, true, 4, 2.0 },
        // From a seek 0.3 s before a beat: the song comes in so that its
        // beat falls one click after the last.
        { "seek between beats", 1.0, 0.7, false, 4, 1.7 },
        { "3/4", 1.0, 1.0, true, 3, 1.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Song song (sine440, 4.0);
        ASSERT_TRUE (song.loaded);
        auto& p = song.p;
        withGrid (p, 0.0, 0.5, c.meter);
        p.setParameterValue ("countIn", 1.0f);
        p.setParameterValue ("metronomeLevel", 1.0f);
        p.setSpeed (c.speed);
        if (c.loop)
            p.setPractice (c.start, c.start + 1.0, true);
        else
            p.seek (c.start);
        p.preview (true);

        bool countedIn = false;
        const double songAt = c.firstClickToSong / c.speed * rate;
        const auto out = render (p, blocksFor (c.firstClickToSong / c.speed + 0.3), {}, [&] (int b) {
            if (b == 1)
                countedIn = p.countingIn.load();
        });
        EXPECT_TRUE (countedIn);
        EXPECT_FALSE (p.countingIn.load());

        // The clicks: the first sample of each after silence, before the song
        // (whose first samples, through the stretcher, rise a little early).
        const std::vector<float> before (out.left.begin(), out.left.begin() + (long) (songAt - 0.03 * rate));
        const auto clicks = onsets (before, 0.001f, 0.02);
        ASSERT_EQ ((int) clicks.size(), c.meter) << testing::PrintToString (clicks);
        const double interval = 0.5 / c.speed * rate;
        for (int i = 0; i < c.meter; ++i)
            EXPECT_NEAR (clicks[(size_t) i], i * interval, 2.0) << "click " << i;
        EXPECT_GT (peakAround (out.left, clicks[0], 480), 1.4f * peakAround (out.left, clicks[1], 480)) << "the count starts on a downbeat";

        // Then the song, from where it was started.
        EXPECT_EQ (peakAround (out.left, (int) (songAt - 0.1 * rate), (int) (0.07 * rate)), 0.0f)
            << "silence between the last click and the song";
        EXPECT_GT (peakAround (out.left, (int) songAt + 16, 2048), 0.3f) << "the song sounds at once after the count";
        EXPECT_NEAR (p.position.load(), c.start + (double) (out.size() - (size_t) songAt) / rate * c.speed, 0.01);
    }
}

TEST (PracticePlayback, SpeedAndPitchChangesWhilePlayingAreHeardSoonWithoutAStep)
{
    Song song (sine440, 8.0);
    ASSERT_TRUE (song.loaded);
    auto& p = song.p;
    p.setParameterValue ("previewPitch", 1.0f);
    p.preview (true);

    // From the song's own speed into the stretcher, slower still, then a
    // transposition, each while it plays.
    struct Change { double at; double speed; int semitones; };
    const Change changes[] = { { 1.0, 0.75, 0 }, { 2.0, 0.5, 0 }, { 3.0, 0.5, 3 }, { 4.0, 1.25, 3 } };
    std::vector<double> positions;
    const auto out = render (p, blocksFor (5.0), {}, [&] (int b) {
        for (const auto& c : changes)
            if (b == (int) std::llround (c.at * rate / blockSize))
            {
                p.setSpeed (c.speed);
                p.setParameterValue ("transpose", (float) c.semitones);
            }
        positions.push_back (p.position.load());
    });

    // The signal's own largest step between samples: at its highest pitch,
    // as it sounds once the last change has settled.
    double ownStep = 0.0;
    for (size_t i = (size_t) (4.6 * rate); i < out.size(); ++i)
        ownStep = std::max (ownStep, (double) std::abs (out.left[i] - out.left[i - 1]));
    double largest = 0.0;
    size_t where = 0;
    for (size_t i = 1; i < out.size(); ++i)
        if (const double step = std::abs (out.left[i] - out.left[i - 1]); step > largest)
        {
            largest = step;
            where = i;
        }
    // A step from a cut would be several times the signal's own; the
    // stretcher's level wavers by a few percent while the pitch glides.
    EXPECT_LE (largest, 1.2 * ownStep) << "at " << (double) where / rate << " s";
    EXPECT_NEAR (ownStep, 2.0 * juce::MathConstants<double>::pi * semitonesUp (440.0, 3) / rate * 0.5, 0.1 * ownStep)
        << "a sine of the song's level, three semitones up";

    for (const auto& c : changes)
    {
        SCOPED_TRACE (testing::Message() << "change at " << c.at << " s");
        // 100 ms after the change: the new speed moves the playhead…
        const auto block = (size_t) ((c.at + 0.1) * rate / blockSize);
        const auto later = block + (size_t) blocksFor (0.3);
        const double advanced = positions[later] - positions[block];
        EXPECT_NEAR (advanced / ((double) (later - block) * blockSize / rate), c.speed, 0.03 * c.speed);
        // …and the pitch is the new one.
        const double want = semitonesUp (440.0, c.semitones);
        EXPECT_NEAR (TestAudio::peakFrequency (out.left.data() + (size_t) ((c.at + 0.1) * rate), 8192, rate, 200.0, 1000.0), want, want * 0.01);
    }
}

TEST (PracticePlayback, ASeekWhileSlowedPlaysOnFromThereAtTheSameSpeed)
{
    Song song (marked ({ 0.25, 2.25 }), 3.0);
    ASSERT_TRUE (song.loaded);
    auto& p = song.p;
    p.setSpeed (0.5);
    p.preview (true);

    const int seekAt = blocksFor (1.0);
    std::vector<double> positions;
    const auto out = render (p, seekAt + blocksFor (1.5), {}, [&] (int b) {
        if (b == seekAt)
            p.seek (2.0);
        positions.push_back (p.position.load());
    });
    const auto heard = onsets (out.left, 0.05f);
    ASSERT_EQ (heard.size(), 2u);
    EXPECT_NEAR (heard[0], 0.5 * rate, 0.002 * rate) << "0.25 s of song at half speed";
    EXPECT_NEAR (heard[1], seekAt * blockSize + 0.5 * rate, 0.002 * rate) << "0.25 s after the seek's 2.0 s, at half speed";
    const auto after = (size_t) seekAt + (size_t) blocksFor (1.0);
    EXPECT_NEAR (positions[after], 2.0 + 0.5 * (double) (after - (size_t) seekAt) * blockSize / rate, 0.01);
}
