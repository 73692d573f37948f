// Times what a long set list costs the message thread: 500 songs of 4
// minutes, each with 150 chord spans, 40 timed lyric lines and its overview
// peaks. Reports mean and worst of
//   - getStateInformation, which the autosave runs after every change,
//   - library(), the copy the panel takes,
//   - the music list panel's refresh,
//   - selectTrack between two songs (audio files of 10 s on disk),
//   - painting the visible rows of the panel.
// The list is put into the engine through setStateInformation, as a restored
// session does.

#include "editor/ChordEditor.h"

#include <algorithm>
#include <iostream>
#include <numeric>
#include <vector>

namespace
{
constexpr int songCount = 500;

juce::File writeSong (const juce::File& file)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 8000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> block (1, 80000);
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, (float) (0.3 * std::sin (0.17 * i)));
    writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    return file;
}

ChordDocument song (int index, const juce::File& audio)
{
    static const char* labels[] = { "C", "Am7", "F/A", "G7sus4", "Dm", "E7", "Bb", "C#m7b5" };
    ChordDocument doc;
    doc.source = audio.getFullPathName();
    doc.duration = 240.0;
    doc.title = juce::String::fromUTF8 ("第 ") + juce::String (index + 1) + juce::String::fromUTF8 (" 首歌");
    for (int i = 0; i < 150; ++i)
    {
        ChordSpan span;
        span.start = i * 1.6;
        span.end = (i + 1) * 1.6;
        span.label = labels[(i + index) % 8];
        span.likelihood = 0.5;
        doc.chords.add (span);
    }
    for (int i = 0; i < 40; ++i)
        doc.lyrics.add ({ i * 6.0, juce::String::fromUTF8 ("这是一行歌词，用来测量会话的大小 ") + juce::String (i) });
    return doc;
}

juce::MemoryBlock sessionOf (ChordProcessor& engine, const juce::File& folder)
{
    const auto a = writeSong (folder.getChildFile ("a.wav")), b = writeSong (folder.getChildFile ("b.wav"));
    auto state = engine.parameters.copyState();
    state.setProperty ("schemaVersion", 1, nullptr);
    auto library = juce::ValueTree ("LIBRARY");
    std::vector<float> peaks (1200);
    for (size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = (float) (0.5 + 0.4 * std::sin (0.01 * (double) i));
    for (int i = 0; i < songCount; ++i)
    {
        LibraryTrack track;
        track.id = "track-" + juce::String (i);
        track.status = juce::String::fromUTF8 ("已分析");
        track.document = song (i, i % 2 == 0 ? a : b);
        track.peaks = peaks;
        library.appendChild (track.save(), nullptr);
    }
    library.setProperty ("activeId", "track-0", nullptr);
    state.appendChild (song (0, a).save(), nullptr);
    state.appendChild (library, nullptr);
    juce::MemoryBlock block;
    engine.copyXmlToBinary (*state.createXml(), block);
    return block;
}

template <typename Step>
void time (const char* what, int runs, Step step)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        step (i);
        ms.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }
    const double mean = std::accumulate (ms.begin(), ms.end(), 0.0) / (double) ms.size();
    std::cout << what << ": mean " << mean << " ms, worst " << *std::max_element (ms.begin(), ms.end()) << " ms\n";
}
}

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::createTempFile ("vorla-library-bench");
    folder.createDirectory();
    {
        ChordProcessor engine;
        const auto block = sessionOf (engine, folder);
        std::cout << songCount << " songs; session block " << block.getSize() / 1024 << " KiB\n";
        time ("setStateInformation (restore at start)", 3, [&] (int) { engine.setStateInformation (block.getData(), (int) block.getSize()); });

        time ("getStateInformation (each autosave)", 10, [&] (int)
        {
            juce::MemoryBlock out;
            engine.getStateInformation (out);
        });
        time ("library() copy", 20, [&] (int) { (void) engine.library(); });

        ChordEditor editor (engine);
        editor.setSize (1400, 1000);
        time ("music list panel refresh", 20, [&] (int) { editor.library.refresh(); });
        time ("switch songs (selectTrack + editor refresh)", 20, [&] (int i)
        {
            engine.selectTrack ("track-" + juce::String (i % 2 == 0 ? 1 : 0), false);
            editor.refresh();
        });

        juce::Image image (juce::Image::ARGB, editor.library.getWidth(), editor.library.getHeight(), true);
        time ("paint the panel's visible rows", 20, [&] (int i)
        {
            editor.library.list.scrollToEnsureRowIsOnscreen ((i * 37) % songCount);
            juce::Graphics g (image);
            editor.library.paintEntireComponent (g, true);
        });
    }
    folder.deleteRecursively();
    return 0;
}
