/*
 * Checks how stretches without music become "N" spans, from the parts up to the whole analysis.
 * The first tests feed hand-made sample arrays to the silence and faint finders and hand-made
 * timelines to markNoChord. The rest write synthetic songs to a temporary folder, run
 * ChordAnalysis on them and compare the resulting spans with the times at which the music was
 * known to stop. Those songs share one four-chord progression, so a wrong, lost or invented chord
 * shows up in a short string of labels. The last test alters its file from a second thread during
 * the run.
 */
#include "analysis/ChordAnalysis.h"
#include "analysis/ChordSpans.h"
#include "analysis/FaintFinder.h"
#include "analysis/SilenceFinder.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <unistd.h>

using ChordAnalysis::FaintFinder;
using ChordAnalysis::markNoChord;
using ChordAnalysis::SilenceFinder;

namespace
{
// The defaults describe a span that needs no review and has a likelihood of -1, which the tests
// use to tell untouched pieces from an inserted "N" with 0.
ChordSpan span (double start, double end, const char* label, bool review = false, double likelihood = -1.0)
{
    ChordSpan s;
    s.start = start;
    s.end = end;
    s.label = label;
    s.review = review;
    s.likelihood = likelihood;
    return s;
}

// Turns a timeline into one comparable line such as "C 0.000-5.000, N 5.000-8.000?", where the
// question mark stands for the review flag. Times are rounded to milliseconds, so smaller
// differences do not show.
juce::String describe (const juce::Array<ChordSpan>& spans)
{
    juce::StringArray parts;
    for (const auto& s : spans)
        parts.add (s.label + " " + juce::String (s.start, 3) + "-" + juce::String (s.end, 3) + (s.review ? "?" : ""));
    return parts.joinIntoString (", ");
}

// Equal temperament around note 69 at 440 Hz: 12 notes down halve the frequency, so 57 gives 220
// Hz and 45 gives 110 Hz.
double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// C Am F G, organ-like tones with the bass on the root, `each` seconds a chord.
float progression (juce::int64 n, double rate, double each)
{
    // One row per chord, bass note first; the loop below plays that first voice louder, at 0.1
    // against 0.07.
    static const int notes[4][4] = { { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 } };
    const auto t = (double) n / rate;
    // Past the fourth chord the last one keeps sounding instead of indexing beyond the table. With
    // 2.5 s a chord, t = 7.5 gives 3, and so does t = 12.
    const auto chord = std::min (3, (int) (t / each));
    double value = 0.0;
    for (int v = 0; v < 4; ++v)
        for (int h = 1; h <= 5; ++h)
            value += (v == 0 ? 0.1 : 0.07) * std::pow (0.6, h - 1) * std::sin (2.0 * M_PI * midiToHz (notes[chord][v]) * h * t);
    return (float) value;
}

// `seconds` of a noise or hum at an RMS level of `dbfs`, made the same way every time.
std::vector<float> gapNoise (const char* kind, double dbfs, double seconds, double rate)
{
    std::vector<float> gap ((size_t) (seconds * rate));
    // The fixed seed makes the noise repeatable, so a case that fails once fails again with the
    // same samples.
    juce::Random random (21);
    double low = 0.0;
    for (size_t n = 0; n < gap.size(); ++n)
    {
        const auto white = random.nextDouble() * 2.0 - 1.0;
        const auto t = (double) n / rate;
        // The raw level of each kind does not matter here, because the scaling at the end sets it.
        // `low` carries the filter's state from sample to sample; a factor of 0.02 at 44.1 kHz
        // puts the corner near 0.02 * 44100 / (2 * pi), about 140 Hz.
        if (juce::String (kind) == "hiss")
            gap[n] = (float) white;
        else if (juce::String (kind) == "hum") // 50 Hz mains and its harmonics, a little hiss on top
            gap[n] = (float) (std::sin (2 * M_PI * 50 * t) + 0.5 * std::sin (2 * M_PI * 100 * t)
                              + 0.3 * std::sin (2 * M_PI * 150 * t) + 0.2 * std::sin (2 * M_PI * 200 * t) + 0.05 * white);
        else // room tone: rumble (white noise through a low pass near 150 Hz) and some air
            gap[n] = (float) ((low += 0.02 * (white - low)) * 8.0 + 0.1 * white);
    }

    double sum = 0.0;
    for (const auto v : gap)
        sum += (double) v * v;
    // Scales by target RMS over measured RMS: -83 dBFS is an RMS of about 0.000071. The gap must
    // not be empty or all zeros, or this would divide by zero.
    const auto scale = std::pow (10.0, dbfs / 20.0) / std::sqrt (sum / (double) gap.size());
    for (auto& v : gap)
        v = (float) (v * scale);
    return gap;
}

// Lists the chord labels heard between two times, with repeats in a row counted once. A span must
// reach more than 0.3 s past `from` and begin more than 0.3 s before `to`, so for a window
// starting at 10 s, a chord that runs on until 10.2 s is not counted. "N" spans are skipped before
// the comparison, so the same chord on both sides of a gap also appears once.
juce::StringArray chordsIn (const juce::Array<ChordSpan>& spans, double from, double to)
{
    juce::StringArray heard;
    for (const auto& s : spans)
        if (s.label != "N" && s.end > from + 0.3 && s.start < to - 0.3
            && (heard.isEmpty() || heard[heard.size() - 1] != s.label))
            heard.add (s.label);
    return heard;
}

ChordDocument analyse (const juce::File& file)
{
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancel { false };
    return ChordAnalysis::run (file, 120.0, progress, cancel);
}
} // namespace

TEST (SilenceFinder, FindsStretchesOfAtLeastTheGivenLength)
{
    // 10 samples per "second": silence is a run of 10 or more quiet samples.
    std::vector<float> signal (100, 0.5f);
    for (int i = 0; i < 12; ++i) signal[(size_t) i] = 0.0f;           // leading, 12
    for (int i = 30; i < 39; ++i) signal[(size_t) i] = 0.0f;          // 9: too short
    for (int i = 50; i < 60; ++i) signal[(size_t) i] = 0.99e-4f;      // 10, just under -80 dBFS
    // The lone sample splits the run into pieces of 5 and 4, both too short. It is negative, so
    // the finder has to judge by magnitude.
    for (int i = 70; i < 80; ++i) signal[(size_t) i] = (i == 75 ? -1.0e-4f : 0.0f); // broken by one sample at -80 dBFS
    for (int i = 88; i < 100; ++i) signal[(size_t) i] = 0.0f;         // trailing, 12

    SilenceFinder finder (10);
    // The third argument is the position in the song of the first sample passed, so the second
    // call continues at 40.
    finder.add (signal.data(), 40, 0);       // in two calls, as frames arrive
    finder.add (signal.data() + 40, 60, 40);
    // The trailing run has no loud sample after it; finish has to close it at the total length.
    const auto stretches = finder.finish (100);

    ASSERT_EQ (stretches.size(), 3u);
    EXPECT_EQ (stretches[0].start, 0);  EXPECT_EQ (stretches[0].end, 12);
    EXPECT_EQ (stretches[1].start, 50); EXPECT_EQ (stretches[1].end, 60);
    EXPECT_EQ (stretches[2].start, 88); EXPECT_EQ (stretches[2].end, 100);

    // Silence from the first sample to the last is still reported, as a single stretch.
    SilenceFinder allQuiet (10);
    const std::vector<float> quiet (25, 0.0f);
    allQuiet.add (quiet.data(), 25, 0);
    ASSERT_EQ (allQuiet.finish (25).size(), 1u);
}

TEST (FaintFinder, FindsStretchesFarUnderTheSongsMedianLevel)
{
    // Blocks of 10 samples, stretches of 30 or more. Music at 0.5, the
    // faint parts 41 dB and 39 dB under it, digital silence that must not
    // drag the median down.
    const auto under = [] (double db) { return (float) (0.5 * std::pow (10.0, -db / 20.0)); };
    std::vector<float> signal (700, 0.5f);
    const auto fill = [&] (int from, int to, float value) { std::fill (signal.begin() + from, signal.begin() + to, value); };
    fill (0, 150, 0.0f);          // digital silence: left to the silence rule, not the median
    fill (200, 240, under (41));  // faint enough and long enough
    fill (260, 280, under (50));  // faint but too short
    fill (300, 340, under (39));  // long enough but not faint enough
    fill (370, 400, under (45));  // faint enough, between music

    FaintFinder finder (30, 10, 40.0);
    // The first call stops 3 samples into the block from 120 to 130. Those samples have to be
    // carried into the next call, or later blocks would no longer line up with the borders at 200,
    // 240, 370 and 400.
    finder.add (signal.data(), 123);
    finder.add (signal.data() + 123, 577);
    const auto stretches = finder.finish (700);

    // The digital silence is reported too, although it takes no part in the median. Of the other
    // 55 blocks 42 are music, so the median stays at 0.5.
    ASSERT_EQ (stretches.size(), 3u);
    EXPECT_EQ (stretches[0].start, 0);   EXPECT_EQ (stretches[0].end, 150);
    EXPECT_EQ (stretches[1].start, 200); EXPECT_EQ (stretches[1].end, 240);
    EXPECT_EQ (stretches[2].start, 370); EXPECT_EQ (stretches[2].end, 400);

    FaintFinder nothingHeard (30, 10, 40.0);
    const std::vector<float> zeros (100, 0.0f);
    nothingHeard.add (zeros.data(), 100);
    EXPECT_TRUE (nothingHeard.finish (100).empty()) << "no level to compare with";
}

TEST (MarkNoChord, SplitsTrimsAndJoins)
{
    const juce::Array<ChordSpan> timeline { span (0, 5, "C"), span (5, 10, "Am"), span (10, 15, "F") };
    // Each case marks the time from start to end as "N" in a fresh copy of its timeline. Leftovers
    // of 20 ms are absorbed instead of kept as slivers: marking 5.02 to 8 starts the "N" at 5.000,
    // where the Am began. An "N" already there merges with the new one, so 5 to 7 and 6 to 9
    // become 5 to 9.
    const struct { const char* name; juce::Array<ChordSpan> spans; double start, end; const char* expected; } cases[] = {
        { "inside one span", timeline, 6, 8,
          "C 0.000-5.000, Am 5.000-6.000, N 6.000-8.000?, Am 8.000-10.000, F 10.000-15.000" },
        { "across a border", timeline, 4, 12,
          "C 0.000-4.000, N 4.000-12.000?, F 12.000-15.000" },
        { "at the end", timeline, 13, 15,
          "C 0.000-5.000, Am 5.000-10.000, F 10.000-13.000, N 13.000-15.000?" },
        { "at the start", timeline, 0, 2,
          "N 0.000-2.000?, C 2.000-5.000, Am 5.000-10.000, F 10.000-15.000" },
        { "exactly one span", timeline, 5, 10,
          "C 0.000-5.000, N 5.000-10.000?, F 10.000-15.000" },
        { "leaves 20 ms before: joins the N", timeline, 5.02, 8,
          "C 0.000-5.000, N 5.000-8.000?, Am 8.000-10.000, F 10.000-15.000" },
        { "leaves 20 ms after: joins the N", timeline, 6, 9.98,
          "C 0.000-5.000, Am 5.000-6.000, N 6.000-10.000?, F 10.000-15.000" },
        { "next to an N: one N", { span (0, 5, "C"), span (5, 7, "N", true, 0.0), span (7, 15, "F") }, 6, 9,
          "C 0.000-5.000, N 5.000-9.000?, F 9.000-15.000" },
        { "an empty stretch changes nothing", timeline, 7, 7,
          "C 0.000-5.000, Am 5.000-10.000, F 10.000-15.000" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (markNoChord (c.spans, c.start, c.end)), c.expected) << c.name;

    const auto marked = markNoChord (timeline, 6, 8);
    // Index 2 is the inserted "N" from 6 to 8 and index 1 the Am left before it. The new span gets
    // its own likelihood, while the split chord keeps the -1 it came with.
    EXPECT_EQ (marked[2].likelihood, 0.0);
    EXPECT_EQ (marked[1].likelihood, -1.0) << "the pieces keep what they had";
}

// Digital silence beside music: "N" exactly where the silence is, the same
// chords as the music alone everywhere else.
TEST (ChordAnalysisSilence, SilenceNextToMusicIsNoChord)
{
    constexpr double rate = 44100.0, each = 2.5;
    // Each case holds 10 s of music, four chords of 2.5 s, and exactly one stretch of silence. In
    // the middle case the music is cut at 5 s, where Am changes to F, so no chord is split by the
    // gap.
    const struct { const char* name; double lead, musicBefore, middle, trail; } cases[] = {
        { "10 s of leading silence",   10.0, 10.0, 0.0, 0.0 },
        { "10 s of silence in the middle", 0.0, 5.0, 10.0, 0.0 },
        { "16 s of trailing silence",  0.0, 10.0, 0.0, 16.0 },
    };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        const auto musicAfter = 10.0 - c.musicBefore;
        const auto total = c.lead + c.musicBefore + c.middle + musicAfter + c.trail;
        // Picks the start from whichever of lead, middle and trail is set: 0, 5 and 10 s for the
        // three cases. As the other two are zero, their sum below is the length of the silence;
        // the middle case runs from 5 to 15.
        const auto silenceStart = c.lead > 0 ? 0.0 : c.middle > 0 ? c.musicBefore : c.musicBefore + musicAfter;
        const auto silenceEnd = silenceStart + c.lead + c.middle + c.trail;

        const auto file = fixtures::write (temp / (juce::String (c.name).replaceCharacter (' ', '-') + ".wav"), rate, 1,
                                           (juce::int64) (total * rate), [&] (int, juce::int64 n)
        {
            const auto t = (double) n / rate;
            if (t >= silenceStart && t < silenceEnd)
                return 0.0f;
            // Takes the silence out of the clock so the progression resumes where it paused: in
            // the middle case t = 15 maps to 5 s of music, the first moment of F.
            const auto musicTime = t < silenceStart ? t : t - (silenceEnd - silenceStart);
            return progression ((juce::int64) (musicTime * rate), rate, each);
        });

        std::atomic<float> progress { 0.0f };
        std::atomic<bool> cancel { false };
        const auto document = ChordAnalysis::run (file, 120.0, progress, cancel);
        SCOPED_TRACE (juce::String (c.name) + ": " + describe (document.chords));

        juce::StringArray chordsHeard;
        int silenceSpans = 0;
        for (const auto& s : document.chords)
        {
            if (s.label != "N")
            {
                // No chord reaches into the silence.
                EXPECT_TRUE (s.end <= silenceStart + 0.001 || s.start >= silenceEnd - 0.001);
                if (chordsHeard.isEmpty() || chordsHeard[chordsHeard.size() - 1] != s.label)
                    chordsHeard.add (s.label);
            }
            else if (s.start <= silenceStart + 0.05 && s.end >= silenceEnd - 0.05)
            {
                // Only an "N" covering the whole silence is counted, so a silence broken into
                // several spans leaves the count at 0. Short "N" spans elsewhere are tolerated.
                ++silenceSpans;
                EXPECT_TRUE (s.review);
                EXPECT_NEAR (s.start, silenceStart, 0.05);
                EXPECT_NEAR (s.end, silenceEnd, 0.05);
            }
        }
        EXPECT_EQ (silenceSpans, 1);
        EXPECT_EQ (chordsHeard.joinIntoString (" "), "C Am F G");
        // Exact equality: the timeline has to be closed at the duration, with no rounding gap at
        // the end.
        EXPECT_EQ (document.chords.getLast().end, document.duration);
    }
}

// A file whose data stops halfway while its header promises the whole song:
// the part that is there is analysed, the rest is one "N" and a warning says
// how much is missing.
TEST (ChordAnalysisSilence, FilesCutShortSaySo)
{
    constexpr double rate = 44100.0, each = 5.0, length = 20.0;
    fixtures::TempFolder temp;
    const auto source = fixtures::write (temp / "whole.wav", rate, 2, (juce::int64) (length * rate),
                                         [] (int, juce::int64 n) { return progression (n, rate, each); });

    // An empty codec list means the file is written directly, otherwise it is encoded from the WAV
    // source. The faststart flag puts the M4A index at the front; at its usual place at the end,
    // cutting the file in half would remove it and leave nothing to decode by.
    const struct { const char* name; const char* extension; juce::StringArray codec; } cases[] = {
        { "WAV",  "wav",  {} },
        { "AIFF", "aiff", {} },
        { "FLAC", "flac", {} },
        { "MP3",  "mp3",  { "-c:a", "libmp3lame", "-b:a", "192k" } },
        { "M4A",  "m4a",  { "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = juce::String ("whole.") + c.extension;
        const auto whole = c.codec.isEmpty()
                               ? fixtures::write (temp / name, rate, 2, (juce::int64) (length * rate),
                                                  [] (int, juce::int64 n) { return progression (n, rate, each); })
                               : fixtures::encode (source, temp / name, c.codec);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        const auto cut = temp / (juce::String ("half.") + c.extension);
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));

        std::atomic<float> progress { 0.0f };
        std::atomic<bool> cancel { false };
        ChordDocument document;
        try
        {
            document = ChordAnalysis::run (cut, 120.0, progress, cancel);
        }
        catch (const std::exception& e)
        {
            // A refusal is recorded as a failure and the loop moves on, so one format cannot hide
            // the results of the others.
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }
        SCOPED_TRACE (describe (document.chords));

        EXPECT_NEAR (document.duration, length, 0.05) << "the length the file promises";
        ASSERT_TRUE (document.warning.isNotEmpty());
        EXPECT_TRUE (document.warning.contains (juce::String::fromUTF8 ("不完整"))) << document.warning;

        // About half the song is there (the header and container overhead
        // make the cut land a little before the middle of the audio).
        const auto& last = document.chords.getLast();
        EXPECT_EQ (last.label, "N");
        EXPECT_TRUE (last.review);
        EXPECT_EQ (last.end, document.duration);
        EXPECT_NEAR (last.start, length / 2, 1.5);
        // getDoubleValue reads the number at the start of the remaining text and ignores what
        // follows. If the phrase is absent the text is empty and the result 0, which fails the
        // comparison below.
        const auto missing = document.warning.fromFirstOccurrenceOf (juce::String::fromUTF8 ("缺少约 "), false, false).getDoubleValue();
        // The figure in the warning and the start of the final "N" must agree. The margin leaves
        // room for a figure rounded to one decimal: an "N" from 9.93 s means 10.07 s missing, and
        // 10.1 would pass.
        EXPECT_NEAR (missing, length - last.start, 0.06) << document.warning;

        juce::StringArray heard;
        for (const auto& s : document.chords)
            if (s.label != "N" && (heard.isEmpty() || heard[heard.size() - 1] != s.label))
                heard.add (s.label);
        EXPECT_EQ (heard.joinIntoString (" "), "C Am");
    }

    // Nothing of the audio there at all: the reader's own refusal.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (source.loadFileAsData (bytes));
    const auto headerOnly = temp / "header-only.wav";
    // 44 bytes hold no more than a minimal WAV header, so there is no audio to keep.
    ASSERT_TRUE (headerOnly.replaceWithData (bytes.getData(), 44));
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancel { false };
    try
    {
        ChordAnalysis::run (headerOnly, 120.0, progress, cancel);
        // Reached only if run returns normally. An exception of a type other than runtime_error is
        // not caught below and fails the test as well.
        ADD_FAILURE() << "a header without data was analysed";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "无法读取音频，请使用 WAV / AIFF / FLAC 或无 DRM 的 MP3 / M4A。");
    }
}

// Hiss, hum and room tone in a 6 s gap between two halves of a song (about
// -17 dBFS), 47 dB or more under it, come out as one "N" over the gap, the music's chords around it.
TEST (ChordAnalysisSilence, NoiseInAGapIsNoChord)
{
    constexpr double rate = 44100.0, each = 2.5, half = 5.0, gapLength = 6.0;
    // The loudest hiss, at -64 dBFS, is the case 47 dB under the music. Even the quietest is not
    // digital silence: uniform noise with an RMS of -83 dBFS peaks near 0.00012, above the 0.0001
    // that ends a stretch in the SilenceFinder test.
    const struct { const char* kind; double dbfs; } cases[] = {
        { "hiss", -83.0 }, { "hiss", -73.0 }, { "hiss", -64.0 }, { "hum", -65.0 }, { "room tone", -65.0 },
    };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        const auto name = juce::String (c.kind) + " at " + juce::String (c.dbfs) + " dBFS";
        const auto gap = gapNoise (c.kind, c.dbfs, gapLength, rate);
        // In samples the gap runs from 220500 to 485100, and the second half of the song adds
        // another 220500.
        const auto gapStart = (juce::int64) (half * rate), gapEnd = gapStart + (juce::int64) gap.size();
        const auto file = fixtures::write (temp / (name.replaceCharacter (' ', '-') + ".wav"), rate, 1,
                                           gapEnd + gapStart, [&] (int, juce::int64 n)
        {
            if (n < gapStart)
                return progression (n, rate, each);
            if (n < gapEnd)
                return gap[(size_t) (n - gapStart)];
            // Shifts the index back by the gap's length, so sample 485100 plays what 220500 would
            // have: the start of F.
            return progression (n - gapEnd + gapStart, rate, each);
        });

        const auto document = analyse (file);
        SCOPED_TRACE (name + ": " + describe (document.chords));

        const auto middle = half + gapLength / 2;
        const auto noChord = std::find_if (document.chords.begin(), document.chords.end(),
                                           [&] (const ChordSpan& s) { return s.start <= middle && s.end > middle; });
        // Has to be an assertion that stops the test, because the lines below dereference the
        // iterator.
        ASSERT_NE (noChord, document.chords.end());
        EXPECT_EQ (noChord->label, "N");
        EXPECT_TRUE (noChord->review);
        EXPECT_NEAR (noChord->start, half, 0.1);
        EXPECT_NEAR (noChord->end, half + gapLength, 0.1);
        EXPECT_EQ (chordsIn (document.chords, 0.0, document.duration).joinIntoString (" "), "C Am F G");
    }
}

// Quiet music is still music: a soft piano ending 30 dB under the song and a
// fade to nothing keep their chords.
TEST (ChordAnalysisSilence, SoftEndingsKeepTheirChords)
{
    constexpr double rate = 44100.0, each = 2.5, loud = 10.0;

    // Am F C struck softly, 30 dB under the song, each ringing with a
    // piano's decay (the fundamental about 6 dB a second, the partials faster).
    static const int soft[3][4] = { { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 36, 55, 60, 64 } };
    const auto piano = [&] (juce::int64 n)
    {
        const auto t = (double) n / rate - loud;
        const auto chord = std::min (2, (int) (t / each));
        // The decay starts again with each chord. At the fundamental's rate of 0.65 per second, a
        // chord has lost another 14 dB by the end of its 2.5 s, on top of the 30 dB it starts
        // with.
        const auto sinceStrike = t - chord * each;
        double value = 0.0;
        for (int v = 0; v < 4; ++v)
            for (int h = 1; h <= 5; ++h)
                value += (v == 0 ? 0.1 : 0.07) * std::pow (0.5, h - 1) * std::exp (-sinceStrike * (0.5 + 0.15 * h))
                         * std::sin (2.0 * M_PI * midiToHz (soft[chord][v]) * h * t);
        return (float) (value * std::pow (10.0, -30.0 / 20.0));
    };

    // `from` is where the quiet part begins, and only chords after it are compared. The fade's
    // gain is 1 until 5 s, 0.5 at 7.5 s and 0 at 10 s, so it covers exactly F and G.
    const struct { const char* name; double length; std::function<float (juce::int64)> signal; double from; const char* expected; } cases[] = {
        { "soft piano ending", loud + 3 * each,
          [&] (juce::int64 n) { return (double) n / rate < loud ? progression (n, rate, each) : piano (n); },
          loud, "Am F C" },
        { "linear fade over the last 5 s", loud,
          [&] (juce::int64 n) { return (float) (progression (n, rate, each) * std::min (1.0, (loud - (double) n / rate) / 5.0)); },
          5.0, "F G" },
    };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        const auto file = fixtures::write (temp / (juce::String (c.name).replaceCharacter (' ', '-') + ".wav"), rate, 1,
                                           (juce::int64) (c.length * rate), [&] (int, juce::int64 n) { return c.signal (n); });
        const auto document = analyse (file);
        SCOPED_TRACE (juce::String (c.name) + ": " + describe (document.chords));

        EXPECT_EQ (chordsIn (document.chords, c.from, document.duration).joinIntoString (" "), c.expected);
        // Brief "N" spans are allowed, as is one within the first half second. The fade's gain
        // drops below 0.01 only in its last 0.05 s, so a longer "N" would mean music was taken for
        // silence.
        for (const auto& s : document.chords)
            if (s.label == "N")
                EXPECT_TRUE (s.end - s.start < 0.5 || s.end <= 0.5) << "no chord from " << s.start << " to " << s.end;
    }
}

// A file cut short or written over while it is being analysed: what was read
// before the change is kept, the rest is one "N" and the warning says where
// the data stopped, as for a file that arrived cut short.
TEST (ChordAnalysisSilence, FilesChangedDuringTheAnalysisSaySo)
{
    constexpr double rate = 44100.0, each = 15.0, length = 60.0;
    const struct { const char* name; bool cut; } cases[] = { { "cut short", true }, { "written over", false } };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = fixtures::write (temp / (juce::String (c.name).replaceCharacter (' ', '-') + ".wav"), rate, 1,
                                           (juce::int64) (length * rate), [] (int, juce::int64 n) { return progression (n, rate, each); });
        const auto size = file.getSize();

        std::atomic<float> progress { 0.0f };
        // `finished` releases the second thread if the run ends or throws before progress reaches
        // 0.2; without it the join below could wait forever.
        std::atomic<bool> cancel { false }, finished { false };
        float before = -1.0f, after = -1.0f;
        std::thread changer ([&] {
            while (progress.load() < 0.2f && ! finished.load())
                std::this_thread::yield();
            // `before` and `after` bracket the moment of the change. They are plain floats because
            // the main thread reads them only after the join.
            before = progress.load();
            if (c.cut)
            {
                EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 4096), 0);
            }
            else
            {
                juce::FileOutputStream out (file);
                // JUCE opens an existing file at its end and keeps its contents, so the position
                // has to be moved back. The first 1024 bytes stay and zeros replace the rest,
                // leaving the file's size as it was. The stream closes at the end of this block,
                // before `after` is taken.
                out.setPosition (1024);
                const std::vector<char> zeros ((size_t) (size - 1024), 0);
                out.write (zeros.data(), zeros.size());
            }
            after = progress.load();
        });

        ChordDocument document;
        try
        {
            document = ChordAnalysis::run (file, 120.0, progress, cancel);
        }
        catch (const std::exception& e)
        {
            // Does not leave the loop here: the thread must be joined first, since destroying a
            // joinable std::thread terminates the program.
            ADD_FAILURE() << "refused: " << e.what();
        }
        finished.store (true);
        changer.join();
        // 0.57 is 0.02 + 0.55, the progress that timeAt below maps to the full 60 s. A later
        // change would find all frames already read and prove nothing.
        ASSERT_LT (after, 0.57f) << "the change came after the frames were read";
        SCOPED_TRACE (describe (document.chords));

        ASSERT_TRUE (document.warning.contains (juce::String::fromUTF8 ("不完整"))) << document.warning;
        const auto& last = document.chords.getLast();
        EXPECT_EQ (last.label, "N");
        EXPECT_TRUE (last.review);
        EXPECT_EQ (last.end, document.duration);
        // From the first frame read after the change, within a frame's step.
        const auto timeAt = [&] (float p) { return ((double) p - 0.02) / 0.55 * length; };
        // The "N" must begin between the two bracketing times. Progress 0.2 maps to 0.18 / 0.55 *
        // 60, about 19.6 s, so it cannot start much earlier than that.
        EXPECT_GE (last.start, timeAt (before) - 0.05);
        EXPECT_LE (last.start, timeAt (after) + 0.1);
        // How far the run got depends on thread timing, so any non-empty beginning of the
        // progression is accepted.
        const auto heard = chordsIn (document.chords, 0.0, last.start).joinIntoString (" ");
        EXPECT_TRUE (heard.isNotEmpty() && juce::String ("C Am F G").startsWith (heard)) << heard;
    }
}
