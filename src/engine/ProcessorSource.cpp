#include "engine/ChordProcessor.h"

namespace
{
    constexpr double shortestSong = 0.25;
    constexpr double longestSong = 900.0;
}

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
    if (analysing)
    {
        setMessage (juce::String::fromUTF8 ("请先停止捕获或等待分析完成。"));
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr || reader->sampleRate <= 0.0)
    {
        setMessage (juce::String::fromUTF8 ("无法读取音频。支持 WAV / AIFF / FLAC / MP3 / M4A（无 DRM）。"));
        return false;
    }

    const double length = (double) reader->lengthInSamples / reader->sampleRate;
    if (! (length >= shortestSong && length <= longestSong))
    {
        setMessage (juce::String::fromUTF8 ("首版支持 0.25 秒至 15 分钟，请裁切后重试。"));
        return false;
    }

    if (! reusingTrack)
    {
        const juce::ScopedLock lock (documentLock);
        storeCurrent();
        activeId = juce::Uuid().toString();
    }

    stopPreviewAndCloseSource();

    ChordDocument document;
    document.source = file.getFullPathName();
    document.title = file.getFileNameWithoutExtension();
    document.duration = length;

    practiceOn = false;
    practiceStart = 0.0;
    practiceEnd = 0.0;

    document.bpm = parameterValue ("bpm");

    ChordSpan whole;
    whole.start = 0.0;
    whole.end = length;
    whole.label = "N";
    whole.review = true;
    document.chords.add (whole);

    const double readerRate = reader->sampleRate;
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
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
    // No build-time scratch root is configured on this platform: generated
    // files go to the system's temporary folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VORLA-Chord");
    folder.createDirectory();
    return folder;
}
