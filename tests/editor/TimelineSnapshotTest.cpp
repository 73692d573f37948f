/*
 * Renders the editor to images and checks pixels instead of comparing with stored pictures. The
 * first test analyses two different songs and holds the drawn chord blocks against the editor's
 * own spans at two window sizes, then compares the songs with each other. The second sets up a
 * document by hand and probes single points for the colours expected there. Both turn times into x
 * with the timeline's own mapping, so the session must be in its final size and state before the
 * snapshot is taken and the points are computed.
 */
#include "SnapshotTools.h"

#include <map>

using namespace TimelineTest;

TEST (TimelineSnapshot, AnalysedSongsShowTheirOwnChordBlocksOverTheWaveform)
{
    const auto songA = chordSong ({ { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 } }, 2.0);
    const auto songB = chordSong ({ { 50, 62, 66, 69 }, { 47, 59, 62, 66 }, { 43, 55, 59, 62 }, { 45, 57, 61, 64 } }, 3.0);

    struct Size { int width, height; };
    const Size sizes[] = { { 1000, 800 }, { 1500, 1000 } };
    // Keyed by window width, so the second song is compared with the first at the same size. The
    // first song must therefore run first.
    std::map<int, juce::Image> firstSong;

    for (int song = 0; song < 2; ++song)
    {
        Session s (12.0, 1000, 800, song == 0 ? songA : songB, 22050.0);
        const auto name = juce::String ("timeline-song-") + juce::String::charToString ((juce::juce_wchar) ('a' + song));

        // Before the analysis the band holds the one placeholder block.
        const auto fresh = snapshot (*s.editor, name + "-before");
        EXPECT_EQ (blocksInRow (fresh, s.timeline().chordTop() + 1), 1);

        ASSERT_TRUE (analyse (s)) << s.engine.message();
        // The waveform is checked below, so its data has to be complete before any picture is
        // taken.
        ASSERT_TRUE (waitForWaveform (*s.editor));
        // No message loop runs here: hand the editor the thumbnail's change
        // message the framework would deliver.
        s.editor->changeListenerCallback (&s.editor->thumbnail);
        const auto& chords = s.editor->documentCopy.chords;
        ASSERT_GE (chords.size(), 4) << s.engine.message();

        for (const auto& size : sizes)
        {
            SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
            s.editor->setSize (size.width, size.height);
            auto& timeline = s.timeline();
            const auto image = snapshot (*s.editor, name + "-" + juce::String (size.width) + "x" + juce::String (size.height));
            // Image pixels must match timeline coordinates one to one, as xOf() is used directly
            // to pick pixels below.
            ASSERT_EQ (image.getBounds().getWidth(), timeline.getWidth());

            // Every span a few pixels wide is a block of its own; only the
            // selected (red) block may run into a neighbour through the
            // smoothing of their fractional edges.
            const int row = timeline.chordTop() + 1;
            int wide = 0;
            for (const auto& span : chords)
            {
                const double left = timeline.xOf (span.start), right = timeline.xOf (span.end);
                // Spans under 4 pixels are too thin to probe and do not count towards the blocks
                // required below.
                if (right - left < 4.0)
                    continue;
                ++wide;
                EXPECT_TRUE (blockPixel (image.getPixelAt ((int) ((left + right) / 2), row))) << span.label;
            }
            const int blocks = blocksInRow (image, row);
            // The selected block can merge with both neighbours: five wide spans with the middle
            // one selected may show as three blocks, hence the 2.
            EXPECT_GE (blocks, wide - 2);
            EXPECT_LE (blocks, chords.size());

            const juce::Rectangle<int> band (0, timeline.chordTop(), timeline.getWidth(), ChordTimeline::chordHeight);
            EXPECT_GT (markedShare (image, band), 0.9) << "the chord band is covered by blocks";
            const juce::Rectangle<int> wave (0, 8, timeline.getWidth(), timeline.waveHeight());
            EXPECT_GT (markedShare (image, wave), 0.05) << "the waveform is drawn";

            if (song == 0)
                firstSong[size.width] = image;
            else
                EXPECT_GT (differingPixels (firstSong[size.width], image, band), band.getWidth() * 4)
                    << "two different songs give different chord bands";
        }
    }
}

namespace
{
    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
    {
        // Each channel may be off by up to 3, which leaves room for rounding when colours are
        // blended. Alpha is not compared.
        const auto close = [] (int a, int b) { return std::abs (a - b) <= 3; };
        if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
            && close (actual.getBlue(), expected.getBlue()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual.toDisplayString (false) << " instead of " << expected.toDisplayString (false);
    }

    bool reddish (juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 130; }

    int count (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        int n = 0;
        // Bottom and right are exclusive, so exactly width times height pixels are tested.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }
}

TEST (TimelineSnapshot, PracticeRangeBlocksPlayheadAndLyricsAreDrawnInTheirColours)
{
    Session s (20.0, wideWindow);
    s.setChords ({ { 0.0, 2.0 }, { 2.0, 4.0 }, { 4.0, 6.0 }, { 6.0, 20.0 } });
    auto doc = s.engine.document();
    // getReference() is needed to change the span inside the array; operator[] on a juce::Array
    // returns a copy.
    doc.chords.getReference (1).review = true;
    doc.lyrics.add ({ 1.0, utf8 ("第一行") });
    doc.lyrics.add ({ 5.0, utf8 ("第二行") });
    s.engine.replace (doc, false);
    s.editor->refresh();
    s.editor->select (2);
    // 4.5 s lies in the selected span (4 to 6) and between the lyrics at 1 s and 5 s, so the first
    // line is the current one.
    s.engine.seek (4.5);
    s.engine.setPractice (6.5, 9.0, false);

    auto& timeline = s.timeline();
    const int H = timeline.getHeight(), top = timeline.chordTop();
    const auto x = [&] (double t) { return (int) timeline.xOf (t); };
    const auto image = snapshot (*s.editor, "timeline-colours");
    const auto field = ChordEditor::field;

    struct Probe { const char* what; int px, py; juce::Colour colour; };
    // The expected colours are blended from the editor's own palette over the background. The
    // selected block is probed at 5.5 s, away from the playhead at 4.5 s. The lyric probes at 3 s
    // and 11 s fall under the first and the second line.
    const Probe probes[] = {
        { "practice range", x (8.0), 2, field.overlaidWith (ChordEditor::red.withAlpha (0.12f)) },
        { "outside the range", x (12.0), 2, field },
        { "plain block", x (1.0), top + 5, field.overlaidWith (ChordEditor::ink.withAlpha (0.13f)) },
        { "block to review", x (3.0), top + 5, juce::Colour (0xFFDDD4BE) },
        { "selected block", x (5.5), top + 5, field.overlaidWith (ChordEditor::red.withAlpha (0.75f)) },
        { "outline of the playing block", x (5.5), top, ChordEditor::red },
        { "current lyric line", x (3.0), H - 40, field.overlaidWith (ChordEditor::red.withAlpha (0.07f)) },
        { "other lyric line", x (11.0), H - 40, field },
    };
    for (const auto& p : probes)
        EXPECT_TRUE (near (image.getPixelAt (p.px, p.py), p.colour)) << p.what;

    // x() cuts off the fraction, so the pixel one to the right is probed.
    EXPECT_TRUE (reddish (image.getPixelAt (x (4.5) + 1, 2))) << "the playhead";
    EXPECT_GT (count (image, { 8, H - 30, 190, 26 }, reddish), 20) << "the banner shows the current line in red";

    // Without lyrics the lane explains itself in grey and there is no banner
    // (the playhead, at x 212, stays out of the probed strip).
    doc = s.engine.document();
    // Only the lyrics are removed, so the banner's disappearance can be put down to them.
    doc.lyrics.clear();
    s.engine.replace (doc, false);
    s.editor->refresh();
    const auto empty = snapshot (*s.editor, "timeline-no-lyrics");
    const auto dark = [] (juce::Colour c) { return c.getBrightness() < 0.7f; };
    EXPECT_GT (count (empty, { 8, H - 53, 400, 24 }, dark), 20);
    EXPECT_EQ (count (empty, { 8, H - 30, 190, 26 }, reddish), 0);
}
