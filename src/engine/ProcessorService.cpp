#include "engine/ChordProcessor.h"
#include "engine/PracticeBeats.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
    constexpr double autosaveInterval = 1200.0;
}

void ChordProcessor::service()
{
    if (jobFinished.exchange (false))
        collectJob();

    // The batch records the item whose job just ended and starts the next.
    if (! analysing && batchRunning)
        finishBatchItem (jobError.isEmpty() && ! cancelRequested);

    serviceCapture();

    previewing = transport.isPlaying() || pitchTail.load();
    // While the preview plays the audio thread says what is heard: the
    // transport reads ahead of it, the more so through the stretcher. While
    // the host plays the captured song, the audio thread follows the host.
    if (! previewing.load() && ! followingHost.load())
    {
        // The transport may read a block past the end once the song has ended.
        const double length = transport.getLengthInSeconds();
        position = length > 0.0 ? juce::jmin (transport.getCurrentPosition(), length) : transport.getCurrentPosition();
    }

    // The trainer raised the speed: it is the song's speed now.
    bool speedMoved = false;
    {
        const juce::ScopedLock lock (documentLock);
        for (const auto& track : tracks)
            speedMoved = speedMoved || (track.id == activeId && track.speed != playSpeed.load());
    }
    if (speedMoved)
    {
        storeCurrent();
        ++revision;
    }

    publishClicks();

    if (! analysing && onSaveSession
        && (revision.load() != savedRevision || parameterChanges.load() != savedParameterChanges))
    {
        const double now = autosaveClock();
        if (now - lastSaveAttempt > autosaveInterval)
        {
            lastSaveAttempt = now;
            const int saving = revision.load();
            const int savingParameters = parameterChanges.load();
            if (onSaveSession())
            {
                savedRevision = saving;
                savedParameterChanges = savingParameters;
            }
        }
    }
}

void ChordProcessor::sessionSaveFailed()
{
    // The revision counted as saved was not: the next tick past the interval saves again.
    savedRevision = -1;
}

void ChordProcessor::collectJob()
{
    joinWorker();
    analysing = false;

    if (cancelRequested || analysisGeneration != sessionGeneration.load())
    {
        setMessage (utf8 ("分析已取消，保留当前和弦。"));
        return;
    }

    if (jobError.isNotEmpty())
    {
        setMessage (jobError);
        return;
    }

    replace (jobResult, true);

    if (tempoOnly)
    {
        if (jobResult.detectedBpm > 0.0)
            setMessage (utf8 ("BPM检测完成：") + juce::String (jobResult.detectedBpm, 1)
                        + utf8 ("，点击“采用BPM”后用于导出。 ") + jobResult.tempoNote);
        else
            setMessage (jobResult.tempoNote);
        return;
    }

    {
        const juce::ScopedLock lock (documentLock);
        for (auto& track : tracks)
        {
            if (track.id == activeId)
            {
                track.status = TrackStatus::analysed;
                track.message.clear();
                track.peaks = peaks;
            }
        }
    }

    int review = 0;
    for (const auto& span : jobResult.chords)
        review += span.review ? 1 : 0;

    auto text = utf8 ("分析完成：") + juce::String (jobResult.chords.size()) + utf8 (" 段，") + juce::String (review)
                + utf8 (" 段需复核。可修改后拖出 MIDI。");
    if (jobResult.warning.isNotEmpty())
        text << "  " << jobResult.warning;
    setMessage (text);
}

void ChordProcessor::publishClicks()
{
    // The metronome's beats follow the document and the export tempo; the
    // table is rebuilt when either changed (and tried again while the audio
    // thread holds the table it would go into).
    const float bpm = parameterValue ("bpm");
    if (revision.load() == clicksRevision && bpm == clicksBpm)
        return;
    const auto beats = PracticeBeats::of (document(), bpm);
    if (metronome.publish (beats.times, beats.downbeats))
    {
        clicksRevision = revision.load();
        clicksBpm = bpm;
    }
}
