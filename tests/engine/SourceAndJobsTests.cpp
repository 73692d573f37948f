/*
 * Drives a real ChordProcessor through loading songs, running and cancelling analyses, autosaving
 * and undoing, and checks its document, messages and music list after the steps. Songs are
 * generated as sound files in a temporary folder, with chordSignal supplying chords whose names
 * are known in advance. A job started by analyse() runs in the background and its result is taken
 * up by service(), so tests call service() themselves or loop in runUntilIdle. Where real work
 * would be slow or its numbers uncertain, a finished result is planted through
 * ChordProcessorTestAccess and collected by the next service() call.
 */
#include "ProcessorTestAccess.h"
#include "analysis/ChordJob.h"
#include "engine/WaveformPeaks.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // The expected messages are Chinese, and a juce::String built straight from a char pointer
    // takes only ASCII, so the bytes have to go through fromUTF8.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Gives each test a folder of its own and removes it with its contents at the end. Tests
    // declare it ahead of the processor, so the processor is destroyed first and the files outlive
    // it.
    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        // createTempFile only picks an unused name; the directory itself is made in the
        // constructor body, which runs after this member is initialised.
        juce::File folder = juce::File::createTempFile ("vorla-engine");
    };

    // Harmonic tones of a chord with its root an octave down in the bass, two
    // seconds per chord: enough for the recogniser to find each one.
    float chordSignal (double t)
    {
        static const int chords[][4] = { { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 } };
        // The list repeats every eight seconds: t = 3 gives index 1, the A minor row, and t = 9
        // gives 4 % 4 = 0, the C major row again.
        const auto& c = chords[(int) (t / 2.0) % 4];
        double v = 0.0;
        for (int note : c)
        {
            // Equal temperament with MIDI note 69 at 440 Hz, so note 57 comes out at 220 Hz.
            const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            for (int h = 1; h <= 4; ++h)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * f * h * t) / (h * 1.5);
        }
        // The four harmonics of a note add up to at most 1 / 1.5 + 1 / 3 + 1 / 4.5 + 1 / 6, about
        // 1.39, and four notes to about 5.56. Scaled by 0.08 the peak stays below 0.45, so the
        // signal cannot clip.
        return (float) (0.08 * v);
    }

    // Stands in for the message thread while a job runs: calls service() until analysing is off,
    // and returns false if that takes longer than the timeout. The flag is read after service(),
    // so on true at least one collecting call has been made and the message and document can be
    // checked.
    bool runUntilIdle (ChordProcessor& p, int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            p.service();
            if (! p.analysing)
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    }
}

TEST (AudioSource, LengthLimitsAreInclusive)
{
    TempFolder temp;
    struct Case { const char* name; double rate; juce::int64 frames; bool loads; };
    const Case cases[] = {
        { "quarter.wav", 8000.0, 2000, true },         // exactly 0.25 s
        { "short.wav", 10000.0, 2499, false },          // 0.2499 s
        { "long.wav", 4000.0, 3600000, true },          // exactly 900 s, at the lowest rate a song can have
        { "too-long.wav", 4000.0, 3600040, false },     // 900.01 s
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so a message left by the case before cannot satisfy the
        // check.
        ChordProcessor p;
        const auto file = TestAudio::write (temp.folder.getChildFile (c.name), c.rate, c.frames, 1, [] (double) { return 0.0f; });
        EXPECT_EQ (p.loadAudio (file), c.loads) << c.name;
        if (c.loads)
            EXPECT_EQ (p.message(), utf8 ("文件已载入，点击“分析和弦”。"));
        else
            EXPECT_EQ (p.message(), utf8 ("首版支持 0.25 秒至 15 分钟，请裁切后重试。")) << c.name;
    }
}

TEST (AudioSource, LoadMakesAFreshReviewedDocumentWithoutUndo)
{
    TempFolder temp;
    ChordProcessor p;
    p.setParameterValue ("bpm", 93.4f);
    const auto file = TestAudio::write (temp.folder.getChildFile ("My Song.wav"), 48000.0, 48000 * 3, 2, chordSignal);

    ASSERT_TRUE (p.loadAudio (file));
    const auto doc = p.document();
    EXPECT_EQ (doc.source, file.getFullPathName());
    EXPECT_EQ (doc.title, "My Song");
    EXPECT_DOUBLE_EQ (doc.duration, 3.0);
    // The tempo set before loading is carried into the new document. It passes through a float,
    // hence a tolerance rather than an exact comparison.
    EXPECT_NEAR (doc.bpm, 93.4, 1.0e-4);
    // Must stop the test on failure, because the lines below index the first chord.
    ASSERT_EQ (doc.chords.size(), 1);
    EXPECT_EQ (doc.chords[0].label, "N");
    EXPECT_DOUBLE_EQ (doc.chords[0].start, 0.0);
    EXPECT_DOUBLE_EQ (doc.chords[0].end, 3.0);
    EXPECT_TRUE (doc.chords[0].review);
    EXPECT_FALSE (p.canUndo());
    EXPECT_EQ (p.library().size(), 1u);
    EXPECT_EQ (p.library()[0].id, p.activeTrackId());

    // A second song gets its own track; the first keeps its document.
    const auto other = TestAudio::write (temp.folder.getChildFile ("b.wav"), 44100.0, 44100, 1, chordSignal);
    ASSERT_TRUE (p.loadAudio (other));
    EXPECT_EQ (p.library().size(), 2u);
    EXPECT_EQ (p.library()[0].document.title, "My Song");
}

TEST (AudioSource, RefusalsChangeNothing)
{
    TempFolder temp;
    ChordProcessor p;
    const auto good = TestAudio::write (temp.folder.getChildFile ("good.wav"), 44100.0, 44100, 1, chordSignal);
    ASSERT_TRUE (p.loadAudio (good));
    const auto before = p.document();
    // Compared after the refusals, so a refused load that put back an equal document but still
    // counted as a change would fail too.
    const int revision = p.revision.load();

    const auto text = temp.folder.getChildFile ("notes.wav");
    // The name promises a WAV but the content is text, so the refusal has to come from reading the
    // file, not from its extension.
    text.replaceWithText ("not audio at all");
    EXPECT_FALSE (p.loadAudio (text));
    EXPECT_EQ (p.message(), utf8 ("无法读取音频。支持 WAV / AIFF / FLAC / MP3 / M4A（无 DRM）。"));
    EXPECT_FALSE (p.loadAudio (temp.folder.getChildFile ("missing.flac")));
    EXPECT_EQ (p.document(), before);
    EXPECT_EQ (p.revision.load(), revision);
    EXPECT_EQ (p.library().size(), 1u);
}

TEST (AudioSource, PeaksOfAShortFileAndOfSilence)
{
    TempFolder temp;
    std::atomic<bool> cancel { false };

    // 5000 samples over 1200 peaks is about four samples each. The first 2205 samples are at 0.5
    // and the rest only reach 0.25, yet each peak is expected at 0.5: in a file this short the
    // loudest level fills the whole picture.
    const auto shortFile = TestAudio::write (temp.folder.getChildFile ("short.wav"), 44100.0, 5000, 1,
                                             [] (double t) { return t < 0.05 ? 0.5f : -0.25f; });
    const auto peaks = WaveformPeaks::compute (shortFile, cancel);
    ASSERT_EQ (peaks.size(), 1200u);
    for (float v : peaks)
        EXPECT_NEAR (v, 0.5f, 1.0e-3);

    const auto silent = TestAudio::write (temp.folder.getChildFile ("silent.wav"), 44100.0, 44100 * 2, 2, [] (double) { return 0.0f; });
    const auto quiet = WaveformPeaks::compute (silent, cancel);
    ASSERT_EQ (quiet.size(), 1200u);
    EXPECT_EQ (*std::max_element (quiet.begin(), quiet.end()), 0.0f);

    // A loud first half and a silent second half land in their bins.
    const auto half = TestAudio::write (temp.folder.getChildFile ("half.wav"), 8000.0, 8000 * 20, 1,
                                        [] (double t) { return t < 10.0 ? 0.8f : 0.0f; });
    const auto split = WaveformPeaks::compute (half, cancel);
    // Twenty seconds over 1200 bins is 1/60 s per bin, so the step at 10 s falls at bin 600. Bins
    // 10 (about 0.17 s) and 1190 (about 19.83 s) lie far from it on either side.
    EXPECT_NEAR (split[10], 0.8f, 1.0e-3);
    EXPECT_EQ (split[1190], 0.0f);

    EXPECT_TRUE (WaveformPeaks::compute (temp.folder.getChildFile ("none.wav"), cancel).empty());
    // Has to come last, since the flag is shared by the calls above. Cancelling throws, while an
    // unreadable file gives an empty result, so callers can tell the two apart.
    cancel = true;
    EXPECT_THROW (WaveformPeaks::compute (half, cancel), std::runtime_error);
}

TEST (AudioSource, PeaksFromTheChordRunsReadingAreTheFilesOwn)
{
    // The chord run reads the file once for the chords and hands the samples
    // on; at the analysis rate and through its resampling alike, the picture
    // drawn from them is the one a reading of its own gives.
    TempFolder temp;
    struct Case { double rate; int channels; };
    for (auto c : { Case { 44100.0, 2 }, Case { 48000.0, 1 }, Case { 22050.0, 2 } })
    {
        SCOPED_TRACE (c.rate);
        // The gain climbs from 0.2 to nearly 0.9 and drops back every 0.7 s, so neighbouring peaks
        // differ and samples handed on at a wrong position would show up in the comparison.
        const auto file = TestAudio::write (temp.folder.getChildFile ("song" + juce::String (c.rate) + ".wav"), c.rate,
                                            (int) (c.rate * 3.3), c.channels,
                                            [] (double t) { return chordSignal (t) * (float) (0.2 + std::fmod (t, 0.7)); });
        ChordDocument previous;
        previous.source = file.getFullPathName();
        std::atomic<float> progress { 0.0f };
        std::atomic<bool> cancel { false };
        WaveformPeaks::Accumulator waveform;
        // Called directly, without a processor or its worker, so the waveform is complete when the
        // call returns. Only the samples handed on matter here; the chords found and the status
        // texts are ignored.
        ChordJob::run (previous, progress, cancel, [] (const juce::String&) {},
                       [&waveform] (const float* const* channels, int count, juce::int64 start, int n, juce::int64 length)
                       { waveform.add (channels, count, start, n, length); });
        EXPECT_EQ (waveform.finish(), WaveformPeaks::compute (file, cancel));
    }
}

TEST (Jobs, ChordJobRunsOnceAtATimeAndPublishesItsResult)
{
    TempFolder temp;
    ChordProcessor p;
    // Eight seconds is one pass through the four chords, two seconds each.
    const auto file = TestAudio::write (temp.folder.getChildFile ("song.wav"), 44100.0, 44100 * 8, 1, chordSignal);
    ASSERT_TRUE (p.loadAudio (file));

    ASSERT_TRUE (p.analyse());
    EXPECT_EQ (p.message(), utf8 ("本地分析中：频谱 → 和声 → 和弦时间线…"));
    // No service() call has been made since the start, so the first run's result has not been
    // collected when these three requests arrive.
    EXPECT_FALSE (p.analyse()) << "a second start while one runs is refused";
    EXPECT_FALSE (p.analyseTempo());
    EXPECT_FALSE (p.loadAudio (file));
    EXPECT_EQ (p.message(), utf8 ("请先停止捕获或等待分析完成。"));

    ASSERT_TRUE (runUntilIdle (p));
    const auto doc = p.document();
    // At least four, not exactly four: the recogniser may split a chord or add a span at a change.
    // The message is therefore checked against counts taken from the document itself.
    EXPECT_GE (doc.chords.size(), 4);
    int review = 0;
    for (const auto& span : doc.chords)
        review += span.review ? 1 : 0;
    EXPECT_EQ (p.message(), utf8 ("分析完成：") + juce::String (doc.chords.size()) + utf8 (" 段，") + juce::String (review)
                                + utf8 (" 段需复核。可修改后拖出 MIDI。"));
    EXPECT_TRUE (p.canUndo()) << "installing an analysis is undoable";
    EXPECT_TRUE (doc.tempoNote.isNotEmpty()) << "the tempo run's note comes with the chords";
    EXPECT_EQ (ChordProcessorTestAccess::peaks (p), WaveformPeaks::compute (file, std::atomic<bool> { false }))
        << "the waveform drawn from the chord run's reading is the file's own";
    ASSERT_EQ (p.library().size(), 1u);
    EXPECT_EQ (p.library()[0].status, TrackStatus::analysed);
    EXPECT_EQ (p.library()[0].peaks.size(), 1200u);

    juce::StringArray labels;
    for (const auto& span : doc.chords)
        labels.add (span.label);
    EXPECT_TRUE (labels.contains ("C") && labels.contains ("Am") && labels.contains ("F") && labels.contains ("G"))
        << labels.joinIntoString (" ");
}

TEST (Jobs, CancelDuringTheFrameLoopKeepsTheOldChords)
{
    TempFolder temp;
    ChordProcessor p;
    const auto file = TestAudio::write (temp.folder.getChildFile ("long.wav"), 44100.0, 44100 * 120, 1, chordSignal);
    ASSERT_TRUE (p.loadAudio (file));
    const auto before = p.document();

    // The frame loop takes the progress from 0.02 to 0.57: the cancel must
    // go out inside it. A machine so busy that the loop was over before it
    // did gives no middle to interrupt, and the analysis is started again.
    float atCancel = 1.0f;
    for (int attempt = 0; attempt < 5 && atCancel >= 0.57f; ++attempt)
    {
        // A start is refused while a job runs, so the cancelled run must be collected before the
        // next attempt.
        if (attempt > 0)
            ASSERT_TRUE (runUntilIdle (p));
        ASSERT_TRUE (p.analyse());
        const auto end = juce::Time::getMillisecondCounterHiRes() + 120000.0;
        while (p.progress.load() < 0.05f && juce::Time::getMillisecondCounterHiRes() < end)
            juce::Thread::sleep (2);
        ASSERT_GE (p.progress.load(), 0.05f) << "the analysis never reached its frame loop";
        p.cancelAnalysis();
        // Read after the cancel, not before: a value still below 0.57 here proves the cancel went
        // out inside the loop. Reading 0.06 ends the attempts, while 0.60 means it came too late
        // and another is made.
        atCancel = p.progress.load();
    }
    ASSERT_LT (atCancel, 0.57f) << "the cancel never went out inside the frame loop";
    EXPECT_EQ (p.message(), utf8 ("正在取消；当前算法收尾步骤结束后返回。"));

    ASSERT_TRUE (runUntilIdle (p));
    // Progress stays where the worker stopped, so a worker that ignored the cancel until the
    // loop's end would leave at least 0.57.
    EXPECT_LT (p.progress.load(), 0.57f) << "the worker left the frame loop early instead of finishing it";
    EXPECT_EQ (p.message(), utf8 ("分析已取消，保留当前和弦。"));
    EXPECT_EQ (p.document(), before);
}

TEST (Jobs, CollectedResultsAndTheirMessages)
{
    ChordProcessor p;
    ChordDocument result;
    result.duration = 30.0;
    result.warning = utf8 ("来自文件的提示");
    for (int i = 0; i < 12; ++i)
    {
        ChordSpan span;
        span.start = i * 2.0;
        span.end = i * 2.0 + 2.0;
        span.label = "C";
        // Spans 0, 1 and 2 are marked, which gives the 3 out of 12 in the message below.
        span.review = i < 3;
        result.chords.add (span);
    }

    // Plants a result as a worker would leave it. The third argument is the error text, empty for
    // success; the last is true for a tempo run and false for a chord run, which decides the
    // wording.
    ChordProcessorTestAccess::finishJob (p, result, {}, false);
    p.service();
    EXPECT_FALSE (p.analysing.load());
    EXPECT_EQ (p.message(), utf8 ("分析完成：12 段，3 段需复核。可修改后拖出 MIDI。  来自文件的提示"));
    EXPECT_EQ (p.document(), result);

    auto tempo = result;
    tempo.detectedBpm = 92.4;
    tempo.tempoNote = utf8 ("周期估算稳定；仍请试听核对节拍层级");
    ChordProcessorTestAccess::finishJob (p, tempo, {}, true);
    p.service();
    EXPECT_EQ (p.message(), utf8 ("BPM检测完成：92.4，点击“采用BPM”后用于导出。 周期估算稳定；仍请试听核对节拍层级"));

    // With no tempo found there is no number to report, so the note becomes the whole message.
    tempo.detectedBpm = 0.0;
    tempo.tempoNote = utf8 ("未检测到明确节奏，请手动设置BPM");
    ChordProcessorTestAccess::finishJob (p, tempo, {}, true);
    p.service();
    EXPECT_EQ (p.message(), utf8 ("未检测到明确节奏，请手动设置BPM"));

    // An error reaches the user unchanged and leaves the document alone.
    const auto kept = p.document();
    ChordProcessorTestAccess::finishJob (p, result, utf8 ("BPM检测最长15分钟。"), false);
    p.service();
    EXPECT_EQ (p.message(), utf8 ("BPM检测最长15分钟。"));
    EXPECT_EQ (p.document(), kept);

    // A session restored while the job ran: the result is dropped.
    ChordProcessorTestAccess::finishJob (p, ChordDocument(), {}, false);
    // Must fall between the finish and the service() call: the result belongs to the earlier
    // session and is recognised as outdated only when collected.
    ChordProcessorTestAccess::bumpSessionGeneration (p);
    p.service();
    EXPECT_EQ (p.message(), utf8 ("分析已取消，保留当前和弦。"));
    EXPECT_EQ (p.document(), kept);
}

// The processor has never loaded a song. Each kind of run has its own wording for that, and
// neither may leave the processor marked as busy.
TEST (Jobs, MissingSourcesAreRefusedWithTheirMessages)
{
    ChordProcessor p;
    EXPECT_FALSE (p.analyse());
    EXPECT_EQ (p.message(), utf8 ("源音频缺失，请重新导入。已保存的和弦仍可编辑或导出。"));
    EXPECT_FALSE (p.analyseTempo());
    EXPECT_EQ (p.message(), utf8 ("原音频缺失，无法检测BPM，请重新定位文件。"));
    EXPECT_FALSE (p.analysing.load());
}

TEST (Jobs, AutosaveAtMostEvery1200msUntilItSucceeds)
{
    ChordProcessor p;
    // The autosave's own clock, stepped here: the message thread's ticks
    // every 10 ms, however busy the machine is.
    double now = 50000.0;
    p.autosaveClock = [&now] { return now; };
    const auto ticksFor = [&] (double milliseconds)
    {
        // The end is fixed before the first tick and is itself excluded: 1200 ms from 50000 ticks
        // at 50000 up to 51190, so a retry due at 51200 belongs to the next call.
        for (const auto end = now + milliseconds; now < end; now += 10.0)
            p.service();
    };
    int calls = 0;
    bool succeed = false;
    // The return value tells the processor whether the session was really saved; false keeps the
    // save pending.
    p.onSaveSession = [&] { ++calls; return succeed; };

    auto doc = p.document();
    doc.duration = 10.0;
    p.replace (doc, true);

    ticksFor (1200.0);
    EXPECT_EQ (calls, 1) << "saved at the first tick, and not again within 1200 ms";
    ticksFor (3000.0);
    // With the first try at 50000, retries 1200 ms apart fall at 51200, 52400 and 53600, making
    // four calls by 54190.
    EXPECT_GE (calls, 3) << "a failed save is tried again";
    EXPECT_LE (calls, 4) << "but not more often than every 1200 ms";

    succeed = true;
    // Longer than the 1200 ms interval, so the next try is sure to fall within it wherever the
    // last one was.
    ticksFor (1300.0);
    const int afterSuccess = calls;
    ticksFor (3000.0);
    EXPECT_EQ (calls, afterSuccess) << "nothing more to save until the document changes";

    // The same document again: replacing it counts as a change even when the content is equal.
    p.replace (doc, true);
    ticksFor (1300.0);
    EXPECT_EQ (calls, afterSuccess + 1);

    // A setting is part of the session too, whichever it is.
    for (const char* id : { "instrument", "chartDiagrams", "metronome" })
    {
        const int before = calls;
        p.setParameterValue (id, 1.0f);
        ticksFor (1300.0);
        EXPECT_EQ (calls, before + 1) << id;
        ticksFor (3000.0);
        EXPECT_EQ (calls, before + 1) << id << ": saved once";
    }
}

TEST (Undo, FortySnapshotsAtMost)
{
    ChordProcessor p;
    auto doc = p.document();
    doc.duration = 10.0;
    // Each replace stores the document it replaces, so the 45 snapshots hold the initial title and
    // then "0" to "43". Dropping the five oldest leaves "4" as the earliest, which is where forty
    // undos end.
    for (int i = 0; i < 45; ++i)
    {
        doc.title = juce::String (i);
        p.replace (doc, true);
    }
    EXPECT_EQ (ChordProcessorTestAccess::undoDepth (p), 40u);

    int steps = 0;
    while (p.canUndo())
    {
        p.undo();
        ++steps;
    }
    EXPECT_EQ (steps, 40);
    EXPECT_EQ (p.document().title, "4") << "the oldest snapshots were dropped first";

    const int revision = p.revision.load();
    p.undo();
    EXPECT_EQ (p.revision.load(), revision) << "an empty undo changes nothing";
}

TEST (Undo, ReplaceWithoutRecordingAndSetKey)
{
    ChordProcessor p;
    auto doc = p.document();
    doc.duration = 5.0;
    // With false no snapshot is taken, so the only undo step later on is the one setKey records
    // itself.
    p.replace (doc, false);
    EXPECT_FALSE (p.canUndo());

    p.setKey ("Am");
    EXPECT_EQ (p.document().keyOverride, "Am");
    p.undo();
    EXPECT_EQ (p.document().keyOverride, "");
}
