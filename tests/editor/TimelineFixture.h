#pragma once

#include "../engine/ProcessorTestAccess.h"
#include "editor/PlatformFonts.h"
#include "editor/ChordEditor.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <functional>
#include <vector>
#include <memory>

namespace TimelineTest
{
    // The window width at the smallest height whose timeline is 944 pixels
    // wide (the chord diagrams take the rest): the width the pixel cases of
    // the timeline's tests are worked out for.
    constexpr int wideWindow = 1248;

    inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("vorla-timeline");
    };

    // Harmonic tones of a chord over its root an octave down; `seconds` per
    // chord, cycling through `chords` (MIDI notes, four per chord).
    inline std::function<float (double)> chordSong (std::vector<std::array<int, 4>> chords, double seconds)
    {
        return [chords, seconds] (double t)
        {
            const auto& c = chords[(size_t) (t / seconds) % chords.size()];
            double v = 0.0;
            for (int note : c)
            {
                const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
                for (int h = 1; h <= 4; ++h)
                    v += std::sin (2.0 * juce::MathConstants<double>::pi * f * h * t) / (h * 1.5);
            }
            return (float) (0.08 * v);
        };
    }

    // A mouse event on `target` as the framework delivers it, with the press
    // at `down` and the pointer now at `at` (component coordinates).
    inline juce::MouseEvent mouse (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods,
                                   juce::Point<float> down, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, down, now, clicks, at != down);
    }

    inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };

    // A press, drags through `path` and a release, as one gesture.
    inline void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                      juce::ModifierKeys mods = left)
    {
        c.mouseDown (mouse (c, from, mods, from));
        auto last = from;
        for (auto p : path)
        {
            c.mouseDrag (mouse (c, p, mods, from));
            last = p;
        }
        c.mouseUp (mouse (c, last, mods.withoutMouseButtons(), from));
    }

    inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = left)
    {
        drag (c, at, {}, mods);
    }

    // A real engine with a silent song of `seconds` loaded (so seeking moves a
    // real transport) and a real editor on it, at the window's smallest size.
    struct Session
    {
        explicit Session (double seconds, int width = 1000, int height = 800,
                          std::function<float (double)> sample = [] (double) { return 0.0f; }, double rate = 4000.0)
        {
            // The application makes a face that can show Chinese the default
            // one; so do the tests, so that their pictures show the window's text.
            static const auto family = PlatformFonts::install (juce::LookAndFeel::getDefaultLookAndFeel());
            juce::ignoreUnused (family);

            engine.prepareToPlay (48000.0, 512);
            const auto file = TestAudio::write (temp.folder.getChildFile ("song.wav"), rate,
                                                (juce::int64) (seconds * rate), 1, sample);
            EXPECT_TRUE (engine.loadAudio (file));
            editor = std::make_unique<ChordEditor> (engine);
            editor->setSize (width, height);
            editor->refresh();
        }

        ~Session()
        {
            editor.reset();
            engine.releaseResources();
        }

        // Installs these spans (start, end) as the song's chords, no undo.
        void setChords (std::initializer_list<std::pair<double, double>> spans)
        {
            auto doc = engine.document();
            doc.chords.clear();
            const char* labels[] = { "C", "Am", "F", "G" };
            int i = 0;
            for (auto [start, end] : spans)
            {
                ChordSpan span;
                span.start = start;
                span.end = end;
                span.label = labels[i++ % 4];
                doc.chords.add (span);
            }
            engine.replace (doc, false);
            editor->refresh();
        }

        void view (double zoom, double scroll)
        {
            editor->zoomSlider.setValue (zoom, juce::dontSendNotification);
            editor->scrollSlider.setValue (scroll, juce::dontSendNotification);
        }

        ChordTimeline& timeline() { return editor->timeline; }

        // The middle of the chord band and of the waveform, at song time t.
        juce::Point<float> inChords (double t) { return { (float) timeline().xOf (t), timeline().chordTop() + 20.0f }; }
        juce::Point<float> inWave (double t) { return { (float) timeline().xOf (t), 20.0f }; }

        TempFolder temp;
        ChordProcessor engine;
        std::unique_ptr<ChordEditor> editor;
    };
}
