// Times what the editor does per display frame and per change on a long,
// busy song: a 15-minute file with 600 chord spans and a timed lyric every
// 4 s and a beat grid of 1800 beats in bars of four, at the smallest and
// the largest window. Reports
//   - animate() while the playhead moves during playback (mean and worst),
//   - a full repaint of the timeline, with its waveform picture cached (as for
//     the playhead and panning) and rebuilt (as after a zoom or a resize),
//   - refresh() after a document change.
// The engine is real; no audio device runs, so the playhead is moved by
// seeking one display frame (1/60 s) at a time.

#include "document/BeatGrid.h"
#include "editor/ChordEditor.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr double songSeconds = 900.0;
constexpr int spanCount = 600;
constexpr double lyricEvery = 4.0;
constexpr double gridBpm = 120.0;

juce::File writeSong (const juce::File& file)
{
    // A quiet chord-like tone with a slow swell, so the waveform has shape.
    constexpr double rate = 8000.0;
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    juce::AudioBuffer<float> block (2, 8192);
    const auto length = (juce::int64) (songSeconds * rate);
    for (juce::int64 start = 0; start < length; start += block.getNumSamples())
    {
        const auto count = (int) std::min<juce::int64> (block.getNumSamples(), length - start);
        for (int i = 0; i < count; ++i)
        {
            const double t = (double) (start + i) / rate;
            const double swell = 0.3 + 0.25 * std::sin (t * 0.7) + 0.1 * std::sin (t * 5.3);
            const double x = swell * (std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                      + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 277.2 * t));
            block.setSample (0, i, (float) (0.5 * x));
            block.setSample (1, i, (float) (0.4 * x));
        }
        writer->writeFromAudioSampleBuffer (block, 0, count);
    }
    return file;
}

ChordDocument busySong (ChordDocument doc)
{
    static const char* labels[] = { "C", "Am7", "F/A", "G7sus4", "Dm", "E7", "Bb", "C#m7b5" };
    doc.chords.clear();
    const double each = doc.duration / spanCount;
    for (int i = 0; i < spanCount; ++i)
    {
        ChordSpan span;
        span.start = i * each;
        span.end = i + 1 == spanCount ? doc.duration : (i + 1) * each;
        span.label = labels[i % 8];
        span.review = i % 5 == 0;
        doc.chords.add (span);
    }
    doc.lyrics.clear();
    for (double t = 0.0; t < doc.duration; t += lyricEvery)
        doc.lyrics.add ({ t, juce::String::fromUTF8 ("第") + juce::String ((int) (t / lyricEvery) + 1)
                                 + juce::String::fromUTF8 ("行：风吹过山岗，我们一起唱") });

    std::vector<double> beats;
    std::vector<int> inBar;
    for (int k = 0; k * 60.0 / gridBpm < doc.duration; ++k)
    {
        beats.push_back (k * 60.0 / gridBpm);
        inBar.push_back (k % 4 + 1);
    }
    doc.tempo = BeatGrid::make (beats, inBar);
    return doc;
}

double now() { return juce::Time::getMillisecondCounterHiRes(); }

struct Figures
{
    double mean = 0, worst = 0;
};

template <typename Step>
Figures timeIt (int runs, Step&& step)
{
    Figures f;
    double total = 0;
    for (int i = 0; i < runs; ++i)
    {
        const double ms = step (i);
        total += ms;
        f.worst = std::max (f.worst, ms);
    }
    f.mean = total / runs;
    return f;
}

void print (const char* what, const Figures& f)
{
    std::cout << "  " << what << ": mean " << juce::String (f.mean, 3) << " ms, worst " << juce::String (f.worst, 3)
              << " ms" << std::endl;
}

void measure (ChordProcessor& engine, int width, int height, double zoom)
{
    ChordEditor editor (engine);
    editor.setSize (width, height);
    editor.refresh();

    const auto waitUntil = now() + 60000.0;
    while (! editor.thumbnail.isFullyLoaded() && now() < waitUntil)
        juce::Thread::sleep (20);
    editor.changeListenerCallback (&editor.thumbnail);

    editor.zoomSlider.setValue (zoom, juce::dontSendNotification);
    editor.timeline.dropWaveImage();
    auto& timeline = editor.timeline;
    std::cout << width << " x " << height << ", zoom " << zoom << " (timeline " << timeline.getWidth() << " x "
              << timeline.getHeight() << ", " << editor.documentCopy.chords.size() << " spans, "
              << editor.lyricCues.size() << " lyric cues, " << editor.documentCopy.tempo.size() << " beats):" << std::endl;

    // The frame loop: the playhead moves by one 60 Hz frame, animate runs,
    // and the invalidated timeline is painted, as the window would.
    // An opaque window on X11 paints into an RGB image.
    juce::Image frame (juce::Image::RGB, timeline.getWidth(), timeline.getHeight(), true);
    {
        // The picture is built once for this view before the frames run; its
        // cost is the "waveform rebuilt" figure below.
        juce::Graphics g (frame);
        timeline.paintEntireComponent (g, true);
    }
    engine.preview (true);
    engine.seek (100.0);
    editor.followPlayback (true);
    editor.slowestFrameMs = 0;
    const int framesBefore = editor.animationFrames;
    double painting = 0, worstPaint = 0;
    const int frames = 1200;
    const auto animate = timeIt (frames, [&] (int i)
    {
        engine.seek (100.0 + i / 60.0);
        const double start = now();
        editor.animate();
        const double took = now() - start;

        juce::Graphics g (frame);
        const double paintStart = now();
        timeline.paintEntireComponent (g, true);
        const double paintTook = now() - paintStart;
        painting += paintTook;
        worstPaint = std::max (worstPaint, paintTook);
        return took;
    });
    engine.preview (false);
    print ("animate, playhead moving", animate);
    std::cout << "    (slowestFrameMs " << juce::String (editor.slowestFrameMs, 3) << ", frames that moved "
              << editor.animationFrames - framesBefore << ", waveform rebuilds " << timeline.waveImageBuilds << ")"
              << std::endl;
    print ("timeline paint per frame", { painting / frames, worstPaint });

    const auto cached = timeIt (200, [&] (int)
    {
        juce::Graphics g (frame);
        const double start = now();
        timeline.paintEntireComponent (g, true);
        return now() - start;
    });
    print ("full timeline repaint, waveform cached", cached);

    const auto rebuilt = timeIt (20, [&] (int)
    {
        timeline.dropWaveImage();
        juce::Graphics g (frame);
        const double start = now();
        timeline.paintEntireComponent (g, true);
        return now() - start;
    });
    print ("full timeline repaint, waveform rebuilt", rebuilt);

    // A chord edit as the editor makes it, then the refresh that picks it up.
    const auto refresh = timeIt (100, [&] (int i)
    {
        auto copy = engine.document();
        copy.rename (i % spanCount, i % 2 == 0 ? "D" : "Em");
        engine.replace (copy, true);
        const double start = now();
        editor.refresh();
        return now() - start;
    });
    print ("refresh after a document change", refresh);
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;

    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vorla-timeline-bench");
    folder.createDirectory();
    const auto song = writeSong (folder.getChildFile ("fifteen-minutes.wav"));

    ChordProcessor engine;
    engine.prepareToPlay (48000.0, 512);
    if (! engine.loadAudio (song))
    {
        std::cerr << engine.message() << std::endl;
        return 1;
    }
    engine.replace (busySong (engine.document()), false);

    for (const auto& size : { std::pair<int, int> { 1000, 800 }, std::pair<int, int> { 2200, 1600 } })
        for (double zoom : { 1.0, 8.0 })
            measure (engine, size.first, size.second, zoom);

    engine.releaseResources();
    folder.deleteRecursively();
    return 0;
}
