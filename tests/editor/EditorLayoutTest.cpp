#include "EditorFixture.h"

using namespace EditorTest;

namespace
{
    struct LayoutCase
    {
        int width, height;
        juce::Rectangle<int> timeline, diagrams, library, table, lyricsEditor, statusLabel, chordField, summaryLabel,
                             dragButton, speedSlider, countInToggle;  // the practice row's first and last
        int metaY;  // title and author row
    };

    // Worked out by hand from the layout rules; at 1000 x 800 the extra
    // height e is 0, at 1500 x 1000 it is 110 and the left column stops
    // growing at 400, at the largest window e is 440. The chord diagrams
    // take 1.2 times the timeline's height at its right end, at least 236
    // pixels and at most 36 % of the width. The practice row sits
    // between the status line and the lists.
    const LayoutCase layoutCases[] = {
        { 1000, 800, { 28, 154, 696, 185 }, { 736, 154, 236, 185 }, { 28, 442, 319, 163 }, { 375, 442, 597, 163 }, { 375, 514, 597, 91 },
          { 260, 375, 712, 27 }, { 212, 637, 156, 28 }, { 754, 752, 218, 24 }, { 748, 55, 224, 24 },
          { 28, 409, 166, 24 }, { 884, 409, 76, 24 }, 479 },
        { 1500, 1000, { 28, 154, 1078, 295 }, { 1118, 154, 354, 295 }, { 28, 552, 386, 253 }, { 442, 552, 1030, 253 }, { 442, 624, 1030, 181 },
          { 260, 485, 1212, 27 }, { 212, 837, 656, 28 }, { 754, 952, 718, 24 }, { 1248, 55, 224, 24 },
          { 28, 519, 166, 24 }, { 884, 519, 76, 24 }, 589 },
        { 2200, 1600, { 28, 154, 1382, 625 }, { 1422, 154, 750, 625 }, { 28, 882, 386, 523 }, { 442, 882, 1730, 523 }, { 442, 954, 1730, 451 },
          { 260, 815, 1912, 27 }, { 212, 1437, 1356, 28 }, { 754, 1552, 1418, 24 }, { 1948, 55, 224, 24 },
          { 28, 849, 166, 24 }, { 884, 849, 76, 24 }, 919 },
    };
}

TEST (EditorLayout, BoundsFollowTheWindowSize)
{
    Session s;
    s.open();
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        s.editor->setSize (c.width, c.height);
        auto& e = *s.editor;
        EXPECT_EQ (e.timeline.getBounds(), c.timeline);
        EXPECT_EQ (e.diagrams.getBounds(), c.diagrams);
        EXPECT_EQ (e.library.getBounds(), c.library);
        EXPECT_EQ (e.table.getBounds(), c.table);
        EXPECT_EQ (e.lyricsEditor.getBounds(), c.lyricsEditor);
        EXPECT_EQ (e.statusLabel.getBounds(), c.statusLabel);
        EXPECT_EQ (e.chordField.getBounds(), c.chordField);
        EXPECT_EQ (e.summaryLabel.getBounds(), c.summaryLabel);
        EXPECT_EQ (e.dragButton.getBounds(), c.dragButton);
        EXPECT_EQ (e.speedSlider.getBounds(), c.speedSlider);
        EXPECT_EQ (e.countInToggle.getBounds(), c.countInToggle);

        // Title and author share the lyric column in two equal halves with a gap.
        const auto title = e.titleEditor.getBounds(), artist = e.artistEditor.getBounds();
        EXPECT_EQ (title.getX(), e.table.getX());
        EXPECT_EQ (title.getY(), c.metaY);
        EXPECT_EQ (artist.getY(), c.metaY);
        EXPECT_EQ (title.getWidth(), artist.getWidth());
        EXPECT_GT (artist.getX(), title.getRight());
        EXPECT_LE (artist.getRight(), e.table.getRight());
    }
}

// Across the whole range of window sizes no two visible controls overlap and
// every one lies inside the window, with the chord table or the lyrics panel shown.
TEST (EditorLayout, NoVisibleControlsOverlapAtAnySize)
{
    Session s;
    s.open();
    for (bool lyrics : { false, true })
    {
        s.editor->showLyrics (lyrics);
        for (int w = 1000; w <= 2200; w += 150)
        {
            for (int h = 800; h <= 1600; h += 101)
            {
                s.editor->setSize (w, h);
                juce::Array<juce::Component*> shown;
                for (auto* child : s.editor->getChildren())
                    if (child->isVisible())
                        shown.add (child);

                for (int i = 0; i < shown.size(); ++i)
                {
                    const auto a = shown[i]->getBounds();
                    EXPECT_TRUE (s.editor->getLocalBounds().contains (a))
                        << w << " x " << h << ": " << shown[i]->getName() << " " << a.toString();
                    EXPECT_FALSE (a.isEmpty()) << w << " x " << h << " " << a.toString();
                    for (int j = i + 1; j < shown.size(); ++j)
                        EXPECT_FALSE (a.intersects (shown[j]->getBounds()))
                            << w << " x " << h << ", lyrics " << lyrics << ": " << a.toString() << " and "
                            << shown[j]->getBounds().toString();
                }
            }
        }
    }
}

TEST (EditorLayout, ResizeLimitsAreTheWindowsLimits)
{
    Session s;
    s.open();
    auto* limits = s.editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1000);
    EXPECT_EQ (limits->getMinimumHeight(), 800);
    EXPECT_EQ (limits->getMaximumWidth(), 2200);
    EXPECT_EQ (limits->getMaximumHeight(), 1600);
    EXPECT_TRUE (s.editor->isOpaque());
}
