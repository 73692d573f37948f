/*
 * Opens an audio file and checks its length, handing back either a live reader or a null one with
 * the message to show, and builds the one-span document a new song starts from.
 */
#include "analysis/SongSource.h"

#include "analysis/AudioFormats.h"

namespace SongSource
{
    namespace
    {
        constexpr double shortestSong = 0.25;
        constexpr double longestSong = 900.0;
    }

    Opened open (const juce::File& file)
    {
        Opened result;
        result.reader = AudioFormats::open (file);
        if (result.reader == nullptr)
        {
            result.reader.reset();
            result.refusal = juce::String::fromUTF8 ("无法读取音频。支持 WAV / AIFF / FLAC / MP3 / M4A（无 DRM）。");
            return result;
        }

        result.length = (double) result.reader->lengthInSamples / result.reader->sampleRate;
        // Written as a negation so that a length that is not a number (0 samples at a rate of 0)
        // is refused too.
        if (! (result.length >= shortestSong && result.length <= longestSong))
        {
            // A null reader marks the refusal; the measured length stays set beside the message.
            result.reader.reset();
            result.refusal = juce::String::fromUTF8 ("首版支持 0.25 秒至 15 分钟，请裁切后重试。");
        }
        return result;
    }

    ChordDocument freshDocument (const juce::File& file, double length, double bpm)
    {
        ChordDocument document;
        document.source = file.getFullPathName();
        document.title = file.getFileNameWithoutExtension();
        document.duration = length;
        document.bpm = bpm;

        ChordSpan whole;
        whole.start = 0.0;
        whole.end = length;
        whole.label = "N";
        whole.review = true;
        document.chords.add (whole);
        return document;
    }
}
