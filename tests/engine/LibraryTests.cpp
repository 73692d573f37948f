#include "ProcessorTestAccess.h"
#include "../analysis/Fixtures.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    struct Library
    {
        Library() { folder.createDirectory(); engine.prepareToPlay (48000.0, 512); }
        ~Library() { engine.releaseResources(); folder.deleteRecursively(); }

        // A mono 8 kHz song: a chord of three sines (A C E) so the analysis finds something.
        juce::File song (const juce::String& name, double seconds = 6.0)
        {
            return TestAudio::write (folder.getChildFile (name), 8000.0, (juce::int64) (seconds * 8000), 1, [] (double t)
            {
                const double tau = 2.0 * juce::MathConstants<double>::pi;
                return (float) (0.15 * (std::sin (tau * 220.0 * t) + std::sin (tau * 261.63 * t) + std::sin (tau * 329.63 * t)));
            });
        }

        std::vector<TrackStatus> statuses() const
        {
            std::vector<TrackStatus> result;
            for (const auto& track : engine.library())
                result.push_back (track.status);
            return result;
        }

        // Runs the service step until the batch is over (a real job per item).
        bool runBatch (double seconds = 240.0)
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
            while ((engine.batchRunning || engine.analysing) && juce::Time::getMillisecondCounterHiRes() < end)
            {
                juce::Thread::sleep (20);
                engine.service();
            }
            return ! engine.batchRunning && ! engine.analysing;
        }

        juce::File folder = juce::File::createTempFile ("vorla-library");
        ChordProcessor engine;
    };

    constexpr auto waiting = TrackStatus::waiting;
    constexpr auto analysed = TrackStatus::analysed;
    constexpr auto failedStatus = TrackStatus::failed;
}

// Loads add tracks in order; importing a known path selects its track; an
// unreadable file is counted as failed; an unknown id changes nothing.
TEST (Library, ImportingAndSwitching)
{
    Library l;
    const auto a = l.song ("a.wav"), b = l.song ("b.wav"), c = l.song ("c.wav");
    for (const auto& f : { a, b, c })
        ASSERT_TRUE (l.engine.loadAudio (f));

    auto tracks = l.engine.library();
    ASSERT_EQ (tracks.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (tracks[i].document.source, (std::vector<juce::File> { a, b, c })[i].getFullPathName());
    EXPECT_EQ (l.engine.activeTrackId(), tracks[2].id);

    // A correction and a capo on the first song survive switching away and back.
    ASSERT_TRUE (l.engine.selectTrack (tracks[0].id, false));
    auto doc = l.engine.document();
    doc.chords.getReference (0).label = "Am";
    doc.chords.getReference (0).edited = true;
    l.engine.replace (doc, true);
    l.engine.setParameterValue ("capo", 4.0f);
    ASSERT_TRUE (l.engine.selectTrack (tracks[1].id, false));
    EXPECT_FLOAT_EQ (l.engine.parameterValue ("capo"), 0.0f);
    EXPECT_FALSE (l.engine.canUndo()) << "switching songs empties undo";
    ASSERT_TRUE (l.engine.selectTrack (tracks[0].id, false));
    EXPECT_EQ (l.engine.document().chords[0].label, "Am");
    EXPECT_FLOAT_EQ (l.engine.parameterValue ("capo"), 4.0f);
    EXPECT_EQ (l.engine.message(), utf8 ("已切换音乐，分析、歌词与调性设置已恢复。"));

    // Re-importing a known path adds nothing and selects it; a broken file fails.
    const auto broken = l.folder.getChildFile ("broken.wav");
    broken.replaceWithText ("not audio at all");
    l.engine.importFiles ({ c, broken });
    EXPECT_EQ (l.engine.library().size(), 3u);
    EXPECT_EQ (l.engine.activeTrackId(), tracks[2].id);
    EXPECT_EQ (l.engine.message(), utf8 ("音乐列表：1 首已导入，1 首失败；可逐首或批量分析。"));

    const auto before = l.engine.document();
    EXPECT_FALSE (l.engine.selectTrack ("no-such-id", false));
    EXPECT_EQ (l.engine.document(), before);

    // A song whose audio is gone opens with its saved chords.
    ASSERT_TRUE (a.deleteFile());
    ASSERT_TRUE (l.engine.selectTrack (tracks[0].id, false));
    EXPECT_EQ (l.engine.document().chords[0].label, "Am");
    EXPECT_EQ (l.engine.message(), utf8 ("原音频缺失，请定位文件；保存的和弦与波形保留。"));
}

// The pending rule and the batch's refusals.
TEST (Library, PendingTracksAndNothingToDo)
{
    Library l;
    for (auto name : { "a.wav", "b.wav" })
        ASSERT_TRUE (l.engine.loadAudio (l.song (name)));
    EXPECT_EQ (l.engine.pendingCount(), 2);

    // A corrected song is never analysed again, whatever its status.
    auto doc = l.engine.document();
    doc.chords.getReference (0).edited = true;
    l.engine.replace (doc, true);
    EXPECT_EQ (l.engine.pendingCount(), 1);

    l.engine.analysing = true;
    EXPECT_FALSE (l.engine.analyseAll()) << "refused while a job runs";
    EXPECT_FALSE (l.engine.batchRunning.load());
    l.engine.analysing = false;

    ASSERT_TRUE (l.engine.selectTrack (l.engine.library()[0].id, false));
    doc = l.engine.document();
    doc.chords.getReference (0).edited = true;
    l.engine.replace (doc, true);
    l.engine.setMessage ("-");
    EXPECT_FALSE (l.engine.analyseAll());
    EXPECT_EQ (l.engine.message(), utf8 ("没有待分析项目；已分析与已校对的结果保留。"));
}

// A real batch: the second song lost its audio and fails with the job's
// refusal; the first is analysed; the song current at the start is current again.
TEST (Library, BatchGoesOnPastAMissingSongAndReturns)
{
    Library l;
    const auto first = l.song ("first.wav"), second = l.song ("second.wav"), third = l.song ("third.wav");
    for (const auto& f : { first, second, third })
        ASSERT_TRUE (l.engine.loadAudio (f));
    const auto tracks = l.engine.library();
    // The third is corrected (not pending) and current.
    auto doc = l.engine.document();
    doc.chords.getReference (0).edited = true;
    l.engine.replace (doc, true);
    ASSERT_TRUE (second.deleteFile());

    int saves = 0;
    l.engine.onSaveSession = [&saves] { ++saves; return true; };
    ASSERT_TRUE (l.engine.analyseAll());
    EXPECT_TRUE (l.engine.batchRunning.load());
    EXPECT_EQ (l.statuses()[0], TrackStatus::analysing);
    ASSERT_TRUE (l.runBatch());

    EXPECT_EQ (l.engine.message(), utf8 ("批量完成：1 首成功，1 首失败。"));
    const auto after = l.engine.library();
    EXPECT_EQ (after[0].status, analysed);
    EXPECT_FALSE (after[0].document.chords.isEmpty());
    EXPECT_EQ (after[0].peaks.size(), 1200u);
    EXPECT_EQ (after[1].status, failedStatus);
    EXPECT_EQ (after[1].message, utf8 ("源音频缺失，请重新导入。已保存的和弦仍可编辑或导出。"));
    EXPECT_EQ (after[2].status, tracks[2].status) << "the corrected song was left alone";
    EXPECT_EQ (l.engine.activeTrackId(), tracks[2].id);
    EXPECT_GE (saves, 2) << "the session is saved after each item and at the end";
}

// Cancelling during the first of three items stops the batch; the item goes
// back to waiting and the others keep their status.
TEST (Library, CancellingStopsTheBatch)
{
    Library l;
    for (auto name : { "a.wav", "b.wav", "c.wav" })
        ASSERT_TRUE (l.engine.loadAudio (l.song (name, 60.0)));
    ASSERT_TRUE (l.engine.analyseAll());
    l.engine.cancelAnalysis();
    ASSERT_TRUE (l.runBatch());

    EXPECT_EQ (l.engine.message(), utf8 ("批量分析已停止；已完成结果已保留。"));
    EXPECT_EQ (l.statuses(), (std::vector<TrackStatus> { waiting, waiting, waiting }));
    EXPECT_EQ (l.engine.pendingCount(), 3);
}

// Four songs in four formats, a real batch through the worker thread and the
// service step: each ends analysed with chords and peaks.
TEST (Library, BatchOverFourFormats)
{
    Library l;
    const auto wav = l.song ("one.wav", 8.0);
    const juce::File files[] = {
        wav,
        fixtures::encode (wav, l.folder.getChildFile ("two.flac"), {}),
        fixtures::encode (wav, l.folder.getChildFile ("three.mp3"), { "-b:a", "128k" }),
        fixtures::encode (wav, l.folder.getChildFile ("four.m4a"), { "-c:a", "aac", "-b:a", "128k" }),
    };
    l.engine.importFiles ({ files[0], files[1], files[2], files[3] });
    EXPECT_EQ (l.engine.message(), utf8 ("音乐列表：4 首已导入，0 首失败；可逐首或批量分析。"));
    const auto start = l.engine.activeTrackId();
    EXPECT_EQ (start, l.engine.library()[0].id) << "the first imported song is current";

    ASSERT_TRUE (l.engine.analyseAll());
    ASSERT_TRUE (l.runBatch());
    EXPECT_EQ (l.engine.message(), utf8 ("批量完成：4 首成功，0 首失败。"));
    for (const auto& track : l.engine.library())
    {
        SCOPED_TRACE (track.document.source);
        EXPECT_EQ (track.status, analysed);
        EXPECT_GT (track.document.chords.size(), 0);
        EXPECT_EQ (track.peaks.size(), 1200u);
    }
    EXPECT_EQ (l.engine.activeTrackId(), start);
}
