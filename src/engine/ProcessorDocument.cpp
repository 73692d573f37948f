#include "engine/ChordProcessor.h"
#include "document/Harmony.h"
#include "document/MidiExport.h"

namespace
{
    constexpr size_t undoLimit = 40;
}

void ChordProcessor::replace (const ChordDocument& document, bool recordUndo)
{
    const juce::ScopedLock lock (documentLock);
    if (recordUndo)
    {
        while (undoStack.size() >= undoLimit)
            undoStack.erase (undoStack.begin());
        undoStack.push_back (currentDocument);
    }
    currentDocument = document;
    storeCurrent();
    ++revision;
}

void ChordProcessor::undo()
{
    const juce::ScopedLock lock (documentLock);
    if (undoStack.empty())
        return;
    currentDocument = std::move (undoStack.back());
    undoStack.pop_back();
    storeCurrent();
    ++revision;
}

bool ChordProcessor::canUndo() const
{
    const juce::ScopedLock lock (documentLock);
    return ! undoStack.empty();
}

void ChordProcessor::storeCurrent()
{
    const juce::ScopedLock lock (documentLock);
    if (! (currentDocument.duration > 0.0))
        return;

    currentDocument.displayTranspose = (int) parameterValue ("transpose");
    currentDocument.capoFret = (int) parameterValue ("capo");
    currentDocument.followPitch = parameterValue ("previewPitch") > 0.5f;

    if (activeId.isEmpty())
        activeId = juce::Uuid().toString();

    for (auto& track : tracks)
    {
        if (track.id == activeId)
        {
            track.document = currentDocument;
            track.speed = playSpeed.load();
            return;
        }
    }

    LibraryTrack track;
    track.id = activeId;
    track.document = currentDocument;
    track.speed = playSpeed.load();
    const bool hasChord = std::any_of (currentDocument.chords.begin(), currentDocument.chords.end(),
                                       [] (const ChordSpan& span) { return span.label != "N"; });
    track.status = hasChord ? TrackStatus::analysed : TrackStatus::waiting;
    tracks.push_back (std::move (track));
}

void ChordProcessor::setKey (const juce::String& key)
{
    auto copy = document();
    copy.keyOverride = key;
    replace (copy, true);
}

std::vector<LibraryTrack> ChordProcessor::library() const
{
    const juce::ScopedLock lock (documentLock);
    return tracks;
}

juce::String ChordProcessor::activeTrackId() const
{
    const juce::ScopedLock lock (documentLock);
    return activeId;
}

ChordDocument ChordProcessor::chartDocument() const
{
    auto copy = document();
    copy.capoFret = (int) parameterValue ("capo");
    copy.displayTranspose = (int) parameterValue ("transpose");
    return copy;
}

juce::String ChordProcessor::displayedChord (const juce::String& label) const
{
    juce::String key;
    {
        const juce::ScopedLock lock (documentLock);
        if (spellingKeyRevision != revision.load())
        {
            spellingKey = Harmony::songKey (currentDocument);
            spellingKeyRevision = revision.load();
        }
        key = spellingKey;
    }
    return Harmony::displayed (label, parameterValue ("transpose"), parameterValue ("capo"), key);
}

bool ChordProcessor::exporting (const juce::File& file)
{
    const auto copy = document();
    const auto settings = MidiExport::fromParameters (parameterValue ("timing"), parameterValue ("grid"), parameterValue ("transpose"));
    const bool ok = MidiExport::write (copy, parameterValue ("bpm"), settings, file);
    setMessage (MidiExport::message (ok));
    return ok;
}

juce::File ChordProcessor::dragFile()
{
    const auto file = MidiExport::dragFile (cacheFolder());
    return exporting (file) ? file : juce::File();
}
