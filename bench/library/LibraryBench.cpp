// Times what a long set list costs the message thread: 500 songs of 4
// minutes, each with 150 chord spans, 40 timed lyric lines and its overview
// peaks. Reports mean and worst of
//   - the whole session tree written as XML in one go (what every autosave
//     did before saves reused the text of unchanged tracks),
//   - getStateInformation, which the exit save runs,
//   - the autosave as the app runs it after an edit: the part on the message
//     thread (snapshot and hand-over), the rest until the settings file is
//     written on the writer thread, and one whole service tick that saves,
//   - the synchronous exit save (session stored, settings file written),
//   - library(), the copy the panel takes,
//   - the music list panel's refresh,
//   - selectTrack between two songs (audio files of 10 s on disk),
//   - painting the visible rows of the panel.
// The list is put into the engine through setStateInformation, as a restored
// session does.

#include "app/AppSettings.h"
#include "editor/ChordEditor.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <type_traits>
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
        track.status = TrackStatus::analysed;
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

// The block as the whole tree gives it, built and written in one go.
juce::MemoryBlock wholeTree (ChordProcessor& engine)
{
    engine.storeCurrent();
    auto state = engine.parameters.copyState();
    state.appendChild (engine.document().save(), nullptr);
    juce::ValueTree library ("LIBRARY");
    library.setProperty ("activeId", engine.activeTrackId(), nullptr);
    for (const auto& track : engine.library())
        library.appendChild (track.save(), nullptr);
    state.appendChild (library, nullptr);
    state.setProperty ("schemaVersion", 1, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
    return block;
}

void editCurrentSong (ChordProcessor& engine, int i)
{
    auto doc = engine.document();
    doc.chords.getReference (i % doc.chords.size()).label = i % 2 == 0 ? "Dm7" : "G";
    engine.replace (doc, true);
}

// A step that returns a duration reports that part of its work only.
template <typename Step>
void time (const char* what, int runs, Step step)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if constexpr (std::is_void_v<decltype (step (i))>)
        {
            step (i);
            ms.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        }
        else
        {
            ms.push_back (step (i));
        }
    }
    const double mean = std::accumulate (ms.begin(), ms.end(), 0.0) / (double) ms.size();
    std::cout << what << ": mean " << mean << " ms, worst " << *std::max_element (ms.begin(), ms.end()) << " ms\n";
}
}

int main()
{
    // The settings file goes to a folder of the run's own.
    const auto home = juce::File::createTempFile ("vorla-library-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::createTempFile ("vorla-library-bench");
    folder.createDirectory();
    {
        ChordProcessor engine;
        const auto block = sessionOf (engine, folder);
        std::cout << songCount << " songs; session block " << block.getSize() / 1024 << " KiB\n";
        time ("setStateInformation (restore at start)", 3, [&] (int) { engine.setStateInformation (block.getData(), (int) block.getSize()); });

        time ("whole tree as XML (the former autosave's block)", 3, [&] (int) { (void) wholeTree (engine); });

        auto settings = AppSettings::open (AppSettings::options());
        engine.onSaveSession = [&] { return AppSettings::saveSessionInBackground (*settings, engine); };

        // The first save after the restore writes every track once.
        time ("first autosave after restore, message thread", 1, [&] (int) { engine.onSaveSession(); });
        time ("first autosave after restore, until written", 1, [&] (int) { AppSettings::finishBackgroundSaves (*settings); });
        std::cout << "settings file " << AppSettings::options().getDefaultFile().getSize() / 1024 << " KiB\n";

        time ("autosave after an edit, message thread", 10, [&] (int i)
        {
            if (i > 0)
                AppSettings::finishBackgroundSaves (*settings);
            editCurrentSong (engine, i);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            engine.onSaveSession();
            return juce::Time::getMillisecondCounterHiRes() - start;
        });
        time ("autosave after an edit, until written", 10, [&] (int i)
        {
            editCurrentSong (engine, i);
            engine.onSaveSession();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            AppSettings::finishBackgroundSaves (*settings);
            return juce::Time::getMillisecondCounterHiRes() - start;
        });

        // The tick as the timer runs it: past the interval, with a change.
        time ("service tick that autosaves", 3, [&] (int i)
        {
            AppSettings::finishBackgroundSaves (*settings);
            juce::Thread::sleep (1300);
            editCurrentSong (engine, i);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            engine.service();
            return juce::Time::getMillisecondCounterHiRes() - start;
        });
        AppSettings::finishBackgroundSaves (*settings);

        {
            juce::MemoryBlock viaSnapshot;
            engine.getStateInformation (viaSnapshot);
            std::cout << "block of the saves equals the whole tree's: " << (viaSnapshot == wholeTree (engine) ? "yes" : "NO") << "\n";
        }

        time ("getStateInformation (exit save)", 10, [&] (int i)
        {
            editCurrentSong (engine, i);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::MemoryBlock out;
            engine.getStateInformation (out);
            return juce::Time::getMillisecondCounterHiRes() - start;
        });
        time ("exit save (session stored, file written)", 3, [&] (int i)
        {
            editCurrentSong (engine, i);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::MemoryBlock out;
            engine.getStateInformation (out);
            AppSettings::storeSession (*settings, out);
            AppSettings::save (*settings);
            return juce::Time::getMillisecondCounterHiRes() - start;
        });
        engine.onSaveSession = nullptr;
        settings.reset();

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
    home.deleteRecursively();
    return 0;
}
