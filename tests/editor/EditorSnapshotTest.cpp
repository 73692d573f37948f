#include "SnapshotTools.h"

#include <algorithm>
#include <map>

using namespace TimelineTest;

namespace
{
    // Where the window's layout puts the chord band and the chord table for
    // a window of W x H (worked out here from the layout's rules, not asked
    // of the editor, so a misplaced timeline or table shows).
    struct Places
    {
        juce::Rectangle<int> band, tableRows;

        Places (int W, int H)
        {
            const int e = (int) ((H - 800) * 0.55);
            const int L = std::min (W / 3, 400);
            // The timeline leaves its right end to the chord diagrams.
            const int diagrams = std::clamp ((int) ((e + 185) * 1.2), 236, (int) (W * 0.36));
            band = { 28, 154 + (e + 185) - 99, W - 68 - diagrams, 40 };
            // The table below its header row, two rows deep.
            tableRows = { L + 42, e + 442 + 30, W - L - 70, 2 * 27 };
        }
    };

    int darkPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() < 0.4f ? 1 : 0;
        return n;
    }
}

TEST (EditorSnapshot, TheWholeWindowShowsEachAnalysedSongsOwnChords)
{
    // C - Am - F - G at 2 s a chord, and D - Bm - G - A at 3 s a chord.
    const auto songA = chordSong ({ { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 } }, 2.0);
    const auto songB = chordSong ({ { 50, 62, 66, 69 }, { 47, 59, 62, 66 }, { 43, 55, 59, 62 }, { 45, 57, 61, 64 } }, 3.0);

    struct Size { int width, height; };
    const Size sizes[] = { { 1000, 800 }, { 1500, 1000 } };
    std::map<int, juce::Image> firstSong;

    for (int song = 0; song < 2; ++song)
    {
        Session s (12.0, 1000, 800, song == 0 ? songA : songB, 22050.0);
        ASSERT_TRUE (analyse (s)) << s.engine.message();
        ASSERT_TRUE (waitForWaveform (*s.editor));
        // No message loop runs here: hand the editor the thumbnail's change
        // message the framework would deliver.
        s.editor->changeListenerCallback (&s.editor->thumbnail);
        // One tick of the editor's timer, as the window has had by the time a
        // user looks: the status line and the enabled states follow the result.
        s.editor->timerCallback();
        const int spans = s.editor->documentCopy.chords.size();
        ASSERT_GE (spans, 4) << s.engine.message();

        for (const auto& size : sizes)
        {
            const auto name = juce::String ("editor-song-") + (song == 0 ? "a-" : "b-")
                              + juce::String (size.width) + "x" + juce::String (size.height);
            SCOPED_TRACE (name);
            s.editor->setSize (size.width, size.height);
            const auto image = snapshot (*s.editor, s.editor->getLocalBounds(), name);
            ASSERT_EQ (image.getWidth(), size.width);
            ASSERT_EQ (image.getHeight(), size.height);
            const Places at (size.width, size.height);

            // The chord band is covered by separate blocks, at most one per span.
            EXPECT_GT (markedShare (image, at.band), 0.9) << "the chord band is not blank";
            const int blocks = blocksInRow (image.getClippedImage (at.band), 1);
            EXPECT_GE (blocks, 4);
            EXPECT_LE (blocks, spans);

            // The header and the table's first rows carry text.
            EXPECT_GT (darkPixels (image, { 28, 16, 300, 45 }), 500) << "the title";
            EXPECT_GT (darkPixels (image, at.tableRows), 100) << "the chord table's rows";

            if (song == 0)
                firstSong[size.width] = image;
            else
            {
                EXPECT_GT (differingPixels (firstSong[size.width], image, at.band), at.band.getWidth() * 4)
                    << "two different songs give different chord bands";
                EXPECT_GT (differingPixels (firstSong[size.width], image, at.tableRows), 100)
                    << "and different chord tables";
            }
        }
    }
}
