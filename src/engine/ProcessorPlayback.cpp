/*
 * Starts and stops the preview, moves its position and sets the practice loop. The transport plays
 * from readerSource, which preview() reopens if needed; the start point is settled first, then the
 * count-in planned from it, then the transport started. Starting, stopping and seeking each
 * advance previewGeneration and drop the pitch tail.
 */
#include "engine/ChordProcessor.h"
#include "analysis/SongSource.h"
#include "engine/PracticeBeats.h"

#include <cmath>

namespace
{
    constexpr double shortestPractice = 0.05;
}

void ChordProcessor::preview (bool on)
{
    if (! on)
    {
        countInPending = false;
        transport.stop();
        ++previewGeneration;
        // service() counts a set pitchTail as still previewing, so leaving it would turn
        // previewing on again at the next tick.
        pitchTail = false;
        previewing = false;
        return;
    }

    ++previewGeneration;
    pitchTail = false;

    // A restored session or a cleared reference leaves no reader: reopen the
    // document's source before playing it.
    if (readerSource == nullptr)
    {
        auto opened = SongSource::open (juce::File (document().source));
        if (opened.reader == nullptr)
        {
            setMessage (juce::String::fromUTF8 ("源音频未找到，请重新定位文件。"));
            return;
        }
        const double readerRate = opened.reader->sampleRate;
        transport.setSource (nullptr);
        readerSource = std::make_unique<juce::AudioFormatReaderSource> (opened.reader.release(), true);
        // The transport keeps a bare pointer, so readerSource must outlive its use there. It reads
        // 32768 samples ahead on previewThread and corrects for the file's own rate.
        transport.setSource (readerSource.get(), 32768, &previewThread, readerRate, 2);
    }

    const double start = practiceStart, end = practiceEnd;
    const double at = transport.getCurrentPosition();
    // With a loop from 10 to 20 s, a position of 5 or 20 starts at 10, while 15 plays on from
    // there.
    if (practiceOn && end > start + shortestPractice && (at < start || at >= end))
        transport.setPosition (start);
    else if (transport.hasStreamFinished() || at >= transport.getLengthInSeconds())
        transport.setPosition (0.0);

    // A bar counted in before the song, on the song's own beats from where
    // it starts.
    if (parameterValue ("countIn") > 0.5f)
    {
        const auto copy = document();
        const float bpm = parameterValue ("bpm");
        const auto plan = PracticeBeats::countIn (PracticeBeats::of (copy, bpm), transport.getCurrentPosition(), bpm);
        countInBeats = plan.beats;
        countInPeriod = plan.period;
        countInLead = plan.lead;
        // Set once the count's beats, period and lead are in place, and before the transport
        // starts.
        countInPending = true;
    }
    else
        countInPending = false;

    transport.start();
    position = transport.getCurrentPosition();
    previewing = true;
}

void ChordProcessor::seek (double seconds)
{
    ++previewGeneration;
    pitchTail = false;
    const double duration = document().duration;
    // In a 180 s song, 200 becomes 180, and -5 or a NaN becomes 0.
    transport.setPosition (juce::jlimit (0.0, std::max (0.0, duration), std::isfinite (seconds) ? seconds : 0.0));
    position = transport.getCurrentPosition();
}

void ChordProcessor::setPractice (double start, double end, bool enabled)
{
    const double duration = std::max (0.0, document().duration);
    const auto limit = [duration] (double t) { return std::isfinite (t) ? juce::jlimit (0.0, duration, t) : 0.0; };
    const double a = limit (start), b = limit (end);
    practiceStart = std::min (a, b);
    practiceEnd = std::max (a, b);
    // The ends may come in either order: 12 and 8 give 8 to 12. A range of 8.00 to 8.03 is stored
    // but stays off, being under 0.05 s.
    practiceOn = enabled && practiceEnd - practiceStart > shortestPractice;
}
