/*
 * Runs a song's chord or tempo analysis on a background worker, one job at a time. startJob checks
 * that nothing is in the way, copies the document, resets the shared flags and hands the work
 * over; the worker leaves a document in jobResult or a text in jobError, then raises jobFinished.
 * service() polls that flag and has collectJob join the worker and take the result.
 */
#include "engine/ChordProcessor.h"
#include "engine/WaveformPeaks.h"
#include "analysis/ChordJob.h"
#include "analysis/SongBeats.h"

#include <stdexcept>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

void ChordProcessor::joinWorker()
{
    analysisJob.wait();
}

bool ChordProcessor::startJob (bool tempoJob, const char* missingSource, const char* started,
                               std::function<ChordDocument (const ChordDocument&)> work)
{
    if (analysing)
        return false;
    if (recorder.active())
    {
        setMessage (utf8 ("请先停止捕获或等待分析完成。"));
        return false;
    }

    auto copy = document();
    if (! juce::File (copy.source).existsAsFile())
    {
        setMessage (utf8 (missingSource));
        return false;
    }

    // The worker writes jobResult, jobError and peaks, so no earlier run may be alive when the
    // state is reset for the next.
    joinWorker();

    tempoOnly = tempoJob;
    if (! tempoJob)
    {
        copy.bpm = parameterValue ("bpm");
        peaks.clear();
    }
    // collectJob compares this with sessionGeneration: restoring a session in between raises the
    // latter, and the result is dropped.
    analysisGeneration = sessionGeneration.load();
    cancelRequested = false;
    jobFinished = false;
    progress = 0.0f;
    analysing = true;

    setMessage (utf8 (started));
    analysisJob.run ([this, copy, work = std::move (work)]
    {
        try
        {
            // The work sees only the copy taken at the start, not edits made to the document
            // meanwhile.
            jobResult = work (copy);
            jobError.clear();
        }
        catch (const std::exception& e)
        {
            jobError = juce::String::fromUTF8 (e.what());
            // An empty jobError means success to collectJob, so an exception without a text needs
            // a general one.
            if (jobError.isEmpty())
                jobError = utf8 ("分析失败。");
        }
        catch (...)
        {
            jobError = utf8 ("分析失败。");
        }
        // Raised last, because service() takes it as the sign that result and error are complete.
        jobFinished = true;
    });
    return true;
}

bool ChordProcessor::analyse()
{
    return startJob (false, "源音频缺失，请重新导入。已保存的和弦仍可编辑或导出。", "本地分析中：频谱 → 和声 → 和弦时间线…",
                     [this] (const ChordDocument& copy)
                     {
                         // The waveform comes from the samples the chord run reads anyway.
                         WaveformPeaks::Accumulator waveform;
                         auto result = ChordJob::run (copy, progress, cancelRequested,
                                                      [this] (const juce::String& text) { setMessage (text); },
                                                      [&waveform] (const float* const* channels, int channelCount,
                                                                   juce::int64 start, int count, juce::int64 length)
                                                      { waveform.add (channels, channelCount, start, count, length); });
                         peaks = waveform.finish();
                         return result;
                     });
}

bool ChordProcessor::analyseTempo()
{
    return startJob (true, "原音频缺失，无法检测BPM，请重新定位文件。", "正在分析BPM… 不改变当前导出速度。",
                     [this] (const ChordDocument& copy)
                     {
                         // The bars lean on the chords the song already has.
                         return ChordJob::withTempo (copy, SongBeats::run (juce::File (copy.source), copy.chords,
                                                                           cancelRequested, &progress));
                     });
}

void ChordProcessor::cancelAnalysis()
{
    // Stops the batch too: without this, nextBatch would go on to the next song.
    batchStopRequested = true;
    cancelRequested = true;
    setMessage (utf8 ("正在取消；当前算法收尾步骤结束后返回。"));
}
