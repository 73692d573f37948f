#include "SnapshotTools.h"
#include "GridFixture.h"

using namespace TimelineTest;

namespace
{
// The song's steady grid, installed without an undo step.
void setGrid (Session& s, double bpm, double first, int meter)
{
    auto doc = s.engine.document();
    doc.tempo = steadyGrid (bpm, first, meter, doc.duration);
    s.engine.replace (doc, false);
    s.editor->refresh();
}

// The darkest green among the pixels of column `x` +-1 at row `y`: lines
// drawn at fractional places spread over two pixels.
int darkest (const juce::Image& image, double x, int y)
{
    int lowest = 255;
    for (int dx = -1; dx <= 1; ++dx)
        lowest = juce::jmin (lowest, (int) image.getPixelAt (juce::roundToInt (x) + dx, y).getGreen());
    return lowest;
}
} // namespace

TEST (TimelineBeats, BeatAndBarLinesThinOutAsTheViewWidens)
{
    struct Case { double bpm, zoom; bool beats; int barStep, numberStep; };
    const Case cases[] = {
        { 120, 32, true, 1, 1 },        // 100 px a second: every beat, every bar numbered
        { 120, 4, true, 1, 2 },         // beats 6.3 px apart, bars 25 px: every 2nd number
        { 120, 1, false, 1, 8 },        // bars 6.3 px apart: no beats, every 8th number
        { 200, 1, false, 2, 8 },        // bars 3.8 px apart: every 2nd bar line
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM, zoom " + juce::String (c.zoom));
        Session s (300.0, wideWindow);
        setGrid (s, c.bpm, 0.25, 4);
        s.view (c.zoom, 0.3);
        auto& timeline = s.timeline();
        const double start = s.editor->viewStart(), end = start + s.editor->viewLength();

        const auto marks = timeline.beatMarks();
        ASSERT_FALSE (marks.empty());
        int bars = 0, beats = 0, expectedBars = 0, expectedBeats = 0;
        const auto& grid = s.editor->documentCopy.tempo;
        for (int k = 0; k < grid.size(); ++k)
        {
            if (grid[k].time < start || grid[k].time > end)
                continue;
            if (grid[k].barBeat != 1)
                ++expectedBeats;
            else if ((k / 4) % c.barStep == 0)
                ++expectedBars;
        }
        double lastBar = -1e9, lastNumber = -1e9;
        for (const auto& mark : marks)
        {
            ASSERT_GE (mark.time, start);
            ASSERT_LE (mark.time, end);
            if (! mark.bar)
            {
                ++beats;
                continue;
            }
            ++bars;
            const double x = timeline.xOf (mark.time);
            EXPECT_GE (x - lastBar, 6.0) << "bar lines never crowd";
            lastBar = x;
            // Bars count from the song's first downbeat at 0.25 s.
            const int bar = juce::roundToInt ((mark.time - 0.25) * c.bpm / 240.0) + 1;
            EXPECT_EQ (mark.number, (bar - 1) % c.numberStep == 0 ? bar : 0) << mark.time;
            if (mark.number > 0)
            {
                EXPECT_GE (x - lastNumber, 30.0) << "numbers never overlap";
                lastNumber = x;
            }
        }
        EXPECT_EQ (bars, expectedBars);
        EXPECT_EQ (beats, c.beats ? expectedBeats : 0);
    }

    // Without a grid nothing is drawn for it.
    Session plain (300.0);
    EXPECT_TRUE (plain.timeline().beatMarks().empty());
}

TEST (TimelineBeats, BarLinesAndTheirFlagsAreDrawnOverTheWaveform)
{
    Session s (300.0);
    s.setChords ({ { 0.0, 300.0 } });
    setGrid (s, 120.0, 0.25, 4);                        // downbeats at 0.25, 2.25, 4.25 s
    s.view (32.0, 0.0);                                 // 100 px a second; the time grid every 2 s
    auto& timeline = s.timeline();
    const auto image = snapshot (*s.editor, "timeline-beats");
    const int y = 20;

    EXPECT_LT (darkest (image, timeline.xOf (2.25), y), 150) << "a bar line is dark";
    const int beat = darkest (image, timeline.xOf (2.75), y);
    EXPECT_LT (beat, 240) << "a beat line shows";
    EXPECT_GT (beat, 150) << "and is lighter than a bar line";
    EXPECT_GT (darkest (image, timeline.xOf (2.5), y), 240) << "between beats the field is empty";
    const auto flag = image.getPixelAt (juce::roundToInt (timeline.xOf (2.25)) + 2, 1);
    EXPECT_GT (flag.getRed(), 180) << "the downbeat's red flag";
    EXPECT_LT (flag.getGreen(), 130);

    auto doc = s.engine.document();
    doc.tempo.clear();
    s.engine.replace (doc, false);
    s.editor->refresh();
    const auto without = snapshot (*s.editor, "timeline-no-beats");
    EXPECT_GT (darkest (without, timeline.xOf (2.25), y), 240) << "no grid, no lines";
}

TEST (TimelineBeats, ABorderDragSnapsToANearBeatAndAltDragsFreely)
{
    const juce::ModifierKeys altLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    struct Case { double to; bool alt; double expected, tolerance; };
    const Case cases[] = {
        { 1.71, false, 1.75, 0.0 },     // 4 px from the beat at 1.75 s: lands on it exactly
        { 1.71, true, 1.71, 0.011 },    // with Alt it stays under the pointer
        { 1.53, false, 1.53, 0.011 },   // 22 px from any beat: no pull
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.to) + (c.alt ? " with Alt" : ""));
        Session s (300.0);
        s.setChords ({ { 0.0, 2.0 }, { 2.0, 4.0 }, { 4.0, 300.0 } });
        setGrid (s, 120.0, 0.25, 4);                    // beats every 0.5 s from 0.25 s
        s.view (32.0, 0.0);                             // 100 px a second
        drag (s.timeline(), s.inChords (2.0), { s.inChords (1.9), s.inChords (c.to) }, c.alt ? altLeft : left);

        const auto after = s.engine.document();
        EXPECT_NEAR (after.chords[0].end, c.expected, c.tolerance);
        EXPECT_EQ (after.chords[0].end, after.chords[1].start);
        EXPECT_EQ (ChordProcessorTestAccess::undoDepth (s.engine), 1u);
    }
}
