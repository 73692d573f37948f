#pragma once

#include "../engine/ProcessorTestAccess.h"
#include "../MessagePump.h"
#include "editor/ChordEditor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace EditorTest
{
    inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("vorla-editor");
    };

    inline float tone (double t) { return (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)); }

    // A left-button mouse event on `target` at `at`, pressed at `down`.
    inline juce::MouseEvent mouse (juce::Component& target, juce::Point<float> at, juce::Point<float> down)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, down, now, 1, at != down);
    }

    // A top-level window that has the input focus, made without the display:
    // the framework's own focus calls and key dispatch run unchanged, only
    // the answer to "is this window focused" is the test's. An X server
    // without a window manager gives a new window the focus whenever it gets
    // round to mapping it, late on a busy machine, so a test waiting for
    // that would depend on the machine's speed.
    struct FocusedWindow : juce::Component
    {
        struct Peer : juce::ComponentPeer
        {
            using juce::ComponentPeer::ComponentPeer;

            void* getNativeHandle() const override { return nullptr; }
            void setVisible (bool) override {}
            void setTitle (const juce::String&) override {}
            void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
            juce::Rectangle<int> getBounds() const override { return bounds; }
            juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
            juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
            using juce::ComponentPeer::localToGlobal;
            using juce::ComponentPeer::globalToLocal;
            void setMinimised (bool) override {}
            bool isMinimised() const override { return false; }
            void setFullScreen (bool) override {}
            bool isFullScreen() const override { return false; }
            void setIcon (const juce::Image&) override {}
            bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
            OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
            juce::BorderSize<int> getFrameSize() const override { return {}; }
            bool setAlwaysOnTop (bool) override { return true; }
            void toFront (bool) override {}
            void toBehind (juce::ComponentPeer*) override {}
            bool isFocused() const override { return true; }
            void grabFocus() override {}
            void repaint (const juce::Rectangle<int>&) override {}
            void performAnyPendingRepaintsNow() override {}
            void setAlpha (float) override {}
            juce::StringArray getAvailableRenderingEngines() override { return {}; }
            void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

            juce::Rectangle<int> bounds;
        };

        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }
    };

    // A real engine and a real editor on it. The editor's and the engine's
    // timers are not pumped: each test ticks the editor itself.
    struct Session
    {
        Session() { engine.prepareToPlay (48000.0, 512); }

        ~Session()
        {
            if (editor != nullptr)
                editor->removeFromDesktop();
            editor.reset();
            if (window != nullptr)
                window->removeFromDesktop();
            window.reset();
            engine.releaseResources();
        }

        void open (int width = 1000, int height = 800)
        {
            editor = std::make_unique<ChordEditor> (engine);
            editor->setSize (width, height);
        }

        // A mono WAV of `seconds` loaded into the engine, seen by the editor.
        void loadSong (double seconds, double rate = 8000.0)
        {
            const auto file = TestAudio::write (temp.folder.getChildFile ("song" + juce::String (++songs) + ".wav"),
                                                rate, (juce::int64) (seconds * rate), 1, tone);
            ASSERT_TRUE (engine.loadAudio (file));
            tick();
        }

        void tick() { editor->timerCallback(); }

        // Replaces the song's chord spans (no undo step) and lets the editor see them.
        struct Chord { double start, end; const char* label; bool review = false; };
        void setChords (std::initializer_list<Chord> chords)
        {
            auto doc = engine.document();
            doc.chords.clear();
            for (const auto& c : chords)
            {
                ChordSpan span;
                span.start = c.start;
                span.end = c.end;
                span.label = c.label;
                span.review = c.review;
                doc.chords.add (span);
            }
            engine.replace (doc, false);
            tick();
        }

        // Delivers what the framework has posted (text-change notices, a
        // field's Return, X events already in) until nothing is waiting.
        static void deliverPending() { MessagePump::deliverPending(); }

        // Delivers what the framework posts until `done` holds, a minute at most.
        static bool pumpUntil (const std::function<bool()>& done) { return MessagePump::until (done); }

        // The editor in a window of its own under the test display, so that
        // keyboard focus and key presses take the framework's real path.
        bool showOnDesktop()
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            editor->toFront (true);
            return editor->getPeer() != nullptr && editor->isShowing();
        }

        // The editor in a window that has the input focus (see FocusedWindow),
        // for tests of what has the keyboard focus inside the editor.
        bool showInFocusedWindow()
        {
            window = std::make_unique<FocusedWindow>();
            window->setSize (editor->getWidth(), editor->getHeight());
            window->addAndMakeVisible (*editor);
            window->addToDesktop (0);
            window->setVisible (true);
            return editor->getPeer() != nullptr && editor->isShowing();
        }

        // Delivers a key as the window would: to the focused component, then up its parents.
        bool press (const juce::KeyPress& key) { return editor->getPeer()->handleKeyPress (key); }

        TempFolder temp;
        ChordProcessor engine;
        std::unique_ptr<FocusedWindow> window;
        std::unique_ptr<ChordEditor> editor;
        int songs = 0;
    };
}
