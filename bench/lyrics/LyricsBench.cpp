// Times a lyrics import as the user makes it (the file read and decoded, put
// into the lyrics field, applied to the document, and the refresh that lays
// the lines out on the timeline) for files of 1,000 to 30,000 lines on a
// 16-second song, so that a growth faster than the line count shows as a
// per-line cost that rises with the size. Three kinds of file: every line
// timed (most marks past the song's end, pulled back to it), one timed line
// followed by untimed ones, and plain text without marks. The lyrics panel
// is shown and the whole window painted once, as the user would see it.

#include "document/LyricsImport.h"
#include "editor/ChordEditor.h"

#include <iostream>

namespace
{
constexpr double songSeconds = 16.0;

juce::File writeSong (const juce::File& file)
{
    constexpr double rate = 8000.0;
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    juce::AudioBuffer<float> block (1, (int) (songSeconds * rate));
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate)));
    writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    return file;
}

enum class Kind { timed, oneMark, plain };

juce::String lyricsOf (int lines, Kind kind)
{
    juce::StringArray out;
    out.add ("[ti:bench]");
    for (int i = 0; i < lines; ++i)
    {
        const auto words = juce::String::fromUTF8 ("第") + juce::String (i + 1) + juce::String::fromUTF8 ("行歌词");
        const bool timed = kind == Kind::timed || (kind == Kind::oneMark && i == 0);
        if (timed)
            out.add ("[" + ChordDocument::timeText (i * 0.5) + "]" + words);
        else
            out.add (words);
    }
    return out.joinIntoString ("\n") + "\n";
}

double now() { return juce::Time::getMillisecondCounterHiRes(); }

void measure (ChordProcessor& engine, const juce::File& folder, int lines, Kind kind)
{
    const auto file = folder.getChildFile ("lyrics.lrc");
    file.replaceWithText (lyricsOf (lines, kind));

    ChordEditor editor (engine);
    editor.setSize (1200, 800);
    editor.refresh();
    editor.showLyrics (true);

    const double t0 = now();
    const auto read = LyricsImport::read (file);
    const double t1 = now();
    editor.importLyricsFrom (file);
    const double t2 = now();
    editor.refresh();
    const double t3 = now();

    juce::Image frame (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (frame);
    editor.paintEntireComponent (g, true);
    const double t4 = now();

    const double total = t3 - t0;
    std::cout << (kind == Kind::timed ? "timed" : kind == Kind::oneMark ? "one mark" : "plain") << " " << lines
              << " lines (" << engine.document().lyrics.size() << " in the document, "
              << editor.lyricCues.size() << " cues, read " << (read.outcome == LyricsImport::Outcome::ok ? "ok" : "refused")
              << "): read " << juce::String (t1 - t0, 1) << " ms, import into the editor " << juce::String (t2 - t1, 1)
              << " ms, refresh " << juce::String (t3 - t2, 1) << " ms, total " << juce::String (total, 1) << " ms ("
              << juce::String (1000.0 * total / lines, 2) << " us a line); window paint " << juce::String (t4 - t3, 1)
              << " ms" << std::endl;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;

    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vorla-lyrics-bench");
    folder.createDirectory();
    const auto song = writeSong (folder.getChildFile ("sixteen-seconds.wav"));

    ChordProcessor engine;
    engine.prepareToPlay (48000.0, 512);
    if (! engine.loadAudio (song))
    {
        std::cerr << engine.message() << std::endl;
        return 1;
    }

    for (auto kind : { Kind::timed, Kind::oneMark, Kind::plain })
        for (int lines : { 1000, 3000, 10000, 30000 })
            measure (engine, folder, lines, kind);

    engine.releaseResources();
    folder.deleteRecursively();
    return 0;
}
