#pragma once

#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

// The audio callback driven in-process at 48 kHz on rendered sources, the way
// the device would call it: blocks of 512 frames, stereo, the input silent
// unless a test passes its own.

namespace PlaybackFixture
{
    using Access = ChordProcessorTestAccess;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("vorla-block");
    };

    struct Output
    {
        std::vector<float> left, right;
        size_t size() const { return left.size(); }
    };

    // How often the calling thread has waited (each sleep is one wait),
    // counted by the kernel whatever the machine's load.
    inline long waitsOfThisThread()
    {
        std::ifstream status ("/proc/thread-self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                return std::stol (line.substr (line.find (':') + 1));
        return -1;
    }

    // Renders `blocks` blocks; `input` fills the incoming block (silence when
    // empty), `between` runs before each block with its index.
    inline Output render (ChordProcessor& p, int blocks,
                   const std::function<void (juce::AudioBuffer<float>&, int)>& input = {},
                   const std::function<void (int)>& between = {})
    {
        Output out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            if (between)
                between (b);
            buffer.clear();
            if (input)
                input (buffer, b);
            p.processBlock (buffer, midi);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
        }
        return out;
    }

    inline int blocksFor (double seconds) { return (int) std::ceil (seconds * rate / blockSize); }

    // Stops the preview from another thread while this one goes on calling
    // the audio callback, as the message thread and the device do. Gives how
    // often the stopping thread waited meanwhile.
    inline long stopWhileRendering (ChordProcessor& p)
    {
        std::atomic<bool> done { false };
        long waits = -1;
        std::thread stopper ([&]
        {
            const auto before = waitsOfThisThread();
            p.preview (false);
            waits = waitsOfThisThread() - before;
            done = true;
        });
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (! done)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            std::this_thread::yield();
        }
        stopper.join();
        return waits;
    }

    // A song loaded into a prepared engine, read on the calling thread.
    struct Song
    {
        Song (const std::function<float (int, juce::int64)>& sample, double seconds = 3.0, double fileRate = rate)
        {
            p.prepareToPlay (rate, blockSize);
            const auto file = TestAudio::writeExact (temp.folder.getChildFile ("song.wav"), fileRate,
                                                     (juce::int64) (seconds * fileRate), 2, sample);
            loaded = p.loadAudio (file);
            if (loaded)
                Access::readWithoutReadAhead (p);
        }
        ~Song()
        {
            // A playing transport would hold the engine's destructor in
            // stop() for a second without a callback running.
            if (Access::transportPlaying (p))
                stopWhileRendering (p);
            p.releaseResources();
        }

        TempFolder temp;
        ChordProcessor p;
        bool loaded = false;
    };

    // Sets the transposition and whether the preview follows it, then plays.
    inline void playShifted (ChordProcessor& p, int transpose, bool follow = true)
    {
        p.setParameterValue ("transpose", (float) transpose);
        p.setParameterValue ("previewPitch", follow ? 1.0f : 0.0f);
        p.preview (true);
    }

    inline float sine440 (int, juce::int64 frame) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) frame / rate); }

    inline int firstSound (const std::vector<float>& x, size_t from = 0)
    {
        for (size_t i = from; i < x.size(); ++i)
            if (std::abs (x[i]) > 1.0e-6f)
                return (int) i;
        return -1;
    }

    inline int lastSound (const std::vector<float>& x)
    {
        for (size_t i = x.size(); i-- > 0;)
            if (std::abs (x[i]) > 0.0f)
                return (int) i;
        return -1;
    }

    inline double semitonesUp (double hz, int semitones) { return hz * std::pow (2.0, semitones / 12.0); }

    inline ChordSpan span (double start, double end, const char* label)
    {
        ChordSpan s;
        s.start = start;
        s.end = end;
        s.label = label;
        return s;
    }
}

