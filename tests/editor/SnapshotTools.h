#pragma once

// Pictures of the editor for the tests: a real analysis to draw, PNG
// snapshots kept under the build folder's artefacts, and pixel counts that
// tell chord blocks from the empty timeline.
#include "TimelineFixture.h"

namespace TimelineTest
{
    // Analyses the loaded song for real and lets the editor see the result.
    inline bool analyse (Session& s)
    {
        if (! s.engine.analyse())
            return false;
        const auto end = juce::Time::getMillisecondCounter() + 120000u;
        while (s.engine.analysing && juce::Time::getMillisecondCounter() < end)
        {
            s.engine.service();
            juce::Thread::sleep (10);
        }
        s.engine.service();
        s.editor->refresh();
        return ! s.engine.analysing;
    }

    // A minute at most: a busy machine reads the song late, not never.
    inline bool waitForWaveform (ChordEditor& editor)
    {
        const auto end = juce::Time::getMillisecondCounter() + 60000u;
        while (! editor.thumbnail.isFullyLoaded() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);
        return editor.thumbnail.isFullyLoaded() && editor.thumbnail.getTotalLength() > 0.0;
    }

    // The editor's `area` as a picture, also written to `name`.png among the artefacts.
    inline juce::Image snapshot (ChordEditor& editor, juce::Rectangle<int> area, const juce::String& name)
    {
        const auto image = editor.createComponentSnapshot (area, true, 1.0f);
        const auto folder = juce::File (VORLA_TEST_ARTEFACTS);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
        }
        // What was written reads back as the same picture.
        const auto back = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (back.getBounds(), image.getBounds()) << file.getFullPathName();
        if (back.isValid() && back.getBounds() == image.getBounds())
        {
            EXPECT_EQ (back.getPixelAt (image.getWidth() / 2, image.getHeight() - 80).getARGB(),
                       image.getPixelAt (image.getWidth() / 2, image.getHeight() - 80).getARGB());
        }
        return image;
    }

    // The timeline alone.
    inline juce::Image snapshot (ChordEditor& editor, const juce::String& name)
    {
        return snapshot (editor, editor.timeline.getBounds(), name);
    }

    // A pixel painted by a chord block: the blocks darken the field colour
    // far more than a grid line or a gap between blocks does.
    inline bool blockPixel (juce::Colour c) { return c.getGreen() < 222; }

    // Separate blocks met along a row just inside the top of the chord band.
    inline int blocksInRow (const juce::Image& image, int y)
    {
        int runs = 0;
        bool inside = false;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const bool block = blockPixel (image.getPixelAt (x, y));
            runs += block && ! inside ? 1 : 0;
            inside = block;
        }
        return runs;
    }

    inline double markedShare (const juce::Image& image, juce::Rectangle<int> area)
    {
        int marked = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                marked += image.getPixelAt (x, y) != ChordEditor::field ? 1 : 0;
        return (double) marked / area.getWidth() / area.getHeight();
    }

    inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return differing;
    }
}
