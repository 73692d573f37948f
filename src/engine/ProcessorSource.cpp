#include "engine/ChordProcessor.h"
#include "analysis/SongSource.h"

void ChordProcessor::stopPreviewAndCloseSource()
{
    transport.stop();
    ++previewGeneration;
    pitchTail = false;
    previewing = false;
    transport.setSource (nullptr);
    readerSource.reset();
}

bool ChordProcessor::loadAudio (const juce::File& file)
{
    if (analysing || recorder.active())
    {
        setMessage (juce::String::fromUTF8 ("请先停止捕获或等待分析完成。"));
        return false;
    }

    auto opened = SongSource::open (file);
    if (opened.reader == nullptr)
    {
        setMessage (opened.refusal);
        return false;
    }

    if (! reusingTrack)
    {
        const juce::ScopedLock lock (documentLock);
        storeCurrent();
        activeId = juce::Uuid().toString();
        // A new song starts at its own speed.
        playSpeed = 1.0;
        trainer = false;
    }

    stopPreviewAndCloseSource();

    const auto document = SongSource::freshDocument (file, opened.length, parameterValue ("bpm"));

    practiceOn = false;
    practiceStart = 0.0;
    practiceEnd = 0.0;

    const double readerRate = opened.reader->sampleRate;
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (opened.reader.release(), true);
    transport.setSource (readerSource.get(), 32768, &previewThread, readerRate, 2);
    transport.setPosition (0.0);
    position = 0.0;

    replace (document, true);

    if (! reusingTrack)
    {
        const juce::ScopedLock lock (documentLock);
        undoStack.clear();
    }

    setMessage (juce::String::fromUTF8 ("文件已载入，点击“分析和弦”。"));
    return true;
}

void ChordProcessor::clearReference()
{
    stopPreviewAndCloseSource();
    position = 0.0;
    practiceOn = false;
}

juce::File ChordProcessor::cacheFolder()
{
    // The system's temporary folder is per user on macOS but shared on
    // Linux, where another user could take a fixed name in /tmp first (or
    // plant a link there). Files we generate go to the user's own runtime
    // folder, else the user's cache folder.
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto base = juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory()
                          ? juce::File (runtime)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    const auto folder = base.getChildFile ("VORLA-Chord");
    folder.createDirectory();
    return folder;
}
