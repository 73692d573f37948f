/*
 * Makes a stored song the live one and steps a batch through the list. selectTrack stores the song
 * being left, reloads the audio of the new one and puts its saved document and settings back. A
 * batch is a queue of track ids: nextBatch starts one job and returns, service() calls
 * finishBatchItem once that job has ended, and this records the outcome and calls nextBatch again.
 * Loops over the tracks hold documentLock.
 */
#include "engine/ChordProcessor.h"

// The music list: switching songs, importing several at once, and the batch
// that runs the ordinary chord job once per song that still needs it.

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Songs the user has corrected are never analysed again by a batch.
    bool pending (const LibraryTrack& track)
    {
        if (track.status == TrackStatus::analysed)
            return false;
        // One edited chord keeps the whole song out. A song without chords passes, and so does a
        // failed one, which a later batch therefore tries again.
        return std::none_of (track.document.chords.begin(), track.document.chords.end(),
                             [] (const ChordSpan& span) { return span.edited; });
    }
}

// fromBatch lets nextBatch switch songs while batchRunning blocks other callers. The result is
// true even when the audio is missing: the song's saved data is still shown, and the analyse()
// that follows in a batch reports the missing file.
bool ChordProcessor::selectTrack (const juce::String& id, bool fromBatch)
{
    if (analysing || (batchRunning && ! fromBatch))
        return false;

    // Comes before the lookup, so that reselecting the active song copies its latest edits and not
    // an older state.
    storeCurrent();

    LibraryTrack track;
    {
        const juce::ScopedLock lock (documentLock);
        const auto found = std::find_if (tracks.begin(), tracks.end(), [&id] (const LibraryTrack& t) { return t.id == id; });
        if (found == tracks.end())
            return false;
        track = *found;
    }

    // Tells loadAudio to keep activeId and the speed; otherwise it would give the file a new id,
    // as for a new song.
    reusingTrack = true;
    {
        const juce::ScopedLock lock (documentLock);
        activeId = id;
    }
    const bool loaded = loadAudio (juce::File (juce::File::isAbsolutePath (track.document.source) ? track.document.source
                                                                                                  : juce::String()));
    reusingTrack = false;

    // A refused loadAudio returns before it closes the old source, so the previous song would go
    // on playing under this one's chords.
    if (! loaded)
    {
        stopPreviewAndCloseSource();
        position = 0.0;
        practiceOn = false;
    }

    // loadAudio has put a fresh document in place by now; the copy taken before it still holds the
    // saved one.
    const auto& doc = track.document;
    setParameterValue ("bpm", (float) doc.bpm);
    setParameterValue ("transpose", (float) doc.displayTranspose);
    setParameterValue ("capo", (float) doc.capoFret);
    setParameterValue ("previewPitch", doc.followPitch ? 1.0f : 0.0f);
    playSpeed = track.speed;
    trainer = false;

    {
        const juce::ScopedLock lock (documentLock);
        currentDocument = doc;
        storeCurrent();
        ++revision;
        undoStack.clear();
    }

    setMessage (utf8 (loaded ? "已切换音乐，分析、歌词与调性设置已恢复。" : "原音频缺失，请定位文件；保存的和弦与波形保留。"));
    return true;
}

void ChordProcessor::importFiles (const juce::Array<juce::File>& files)
{
    if (analysing || batchRunning)
        return;

    int imported = 0, failed = 0;
    juce::String first;
    for (const auto& file : files)
    {
        juce::String existing;
        {
            const juce::ScopedLock lock (documentLock);
            for (const auto& track : tracks)
                if (track.document.source == file.getFullPathName())
                    existing = track.id;
        }

        // A path already in the list counts as imported and adds no second track.
        if (existing.isNotEmpty())
        {
            ++imported;
            if (first.isEmpty())
                first = existing;
        }
        else if (loadAudio (file))
        {
            ++imported;
            if (first.isEmpty())
                first = activeTrackId();
        }
        else
        {
            ++failed;
        }
    }

    // Each load switches to the new song; this goes back to the first. With three files and the
    // second unreadable, the first is opened and the message says 2 imported, 1 failed.
    if (first.isNotEmpty())
        selectTrack (first, false);

    // Set after selectTrack, which writes a message of its own.
    setMessage (utf8 ("音乐列表：") + juce::String (imported) + utf8 (" 首已导入，") + juce::String (failed)
                + utf8 (" 首失败；可逐首或批量分析。"));
}

int ChordProcessor::pendingCount() const
{
    const juce::ScopedLock lock (documentLock);
    return (int) std::count_if (tracks.begin(), tracks.end(), pending);
}

bool ChordProcessor::analyseAll()
{
    if (analysing || batchRunning)
        return false;

    // Corrections just made to the open song must be in the list before pending() looks at it.
    storeCurrent();
    batchQueue.clear();
    {
        const juce::ScopedLock lock (documentLock);
        for (const auto& track : tracks)
            if (pending (track))
                batchQueue.push_back (track.id);
    }

    if (batchQueue.empty())
    {
        setMessage (utf8 ("没有待分析项目；已分析与已校对的结果保留。"));
        return false;
    }

    batchReturnId = activeTrackId();
    batchIndex = 0;
    batchFailures = 0;
    batchStopRequested = false;
    batchRunning = true;
    nextBatch();
    return true;
}

void ChordProcessor::setTrackStatus (const juce::String& id, TrackStatus status, const juce::String& text)
{
    const juce::ScopedLock lock (documentLock);
    for (auto& track : tracks)
    {
        if (track.id == id)
        {
            track.status = status;
            track.message = text;
        }
    }
}

// An item that cannot be selected or started is marked failed with the
// reason and the batch goes on with the next; the loop replaces the Part's
// recursion so a long list of missing files cannot exhaust the stack.
void ChordProcessor::nextBatch()
{
    while (! batchStopRequested && batchIndex < (int) batchQueue.size())
    {
        const auto id = batchQueue[(size_t) batchIndex];
        if (selectTrack (id, true) && analyse())
        {
            setTrackStatus (id, TrackStatus::analysing, {});
            setMessage (utf8 ("批量分析 ") + juce::String (batchIndex + 1) + "/" + juce::String ((int) batchQueue.size())
                        + utf8 (" · ") + document().title);
            // The job is only started here. batchIndex stays on this song until finishBatchItem
            // moves it on.
            return;
        }

        setTrackStatus (id, TrackStatus::failed, message());
        ++batchFailures;
        ++batchIndex;
    }

    // Cleared first, because selectTrack refuses a caller outside the batch while this is set.
    batchRunning = false;
    selectTrack (batchReturnId, false);
    if (batchStopRequested)
        setMessage (utf8 ("批量分析已停止；已完成结果已保留。"));
    else
        setMessage (utf8 ("批量完成：") + juce::String ((int) batchQueue.size() - batchFailures) + utf8 (" 首成功，")
                    + juce::String (batchFailures) + utf8 (" 首失败。"));
    if (onSaveSession)
        onSaveSession();
}

void ChordProcessor::finishBatchItem (bool ok)
{
    if (batchIndex >= (int) batchQueue.size())
        return;

    const auto id = batchQueue[(size_t) batchIndex];
    // A song interrupted by a stop goes back to waiting, not failed.
    if (ok)
        setTrackStatus (id, TrackStatus::analysed, {});
    else
        setTrackStatus (id, batchStopRequested ? TrackStatus::waiting : TrackStatus::failed, jobError);

    if (! ok)
        ++batchFailures;
    ++batchIndex;

    if (onSaveSession)
        onSaveSession();
    // After a stop the loop in nextBatch does not run, so this call goes straight to closing the
    // batch.
    nextBatch();
}
