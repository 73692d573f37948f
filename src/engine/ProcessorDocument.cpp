/*
 * Keeps the current document, its undo steps and the library's tracks in agreement, and derives
 * from them the chords, shapes and files the user sees. A change runs under documentLock: save an
 * undo step if wanted, alter the state, copy it into the active track with storeCurrent(), then
 * raise revision so that readers such as spellingKeyNow() refresh. The methods take the lock again
 * inside one another, which works because JUCE's critical section is re-entrant.
 */
#include "engine/ChordProcessor.h"
#include "document/Harmony.h"
#include "document/MidiExport.h"
#include "document/SimpleChords.h"

namespace
{
    constexpr size_t undoLimit = 40;
}

void ChordProcessor::replace (const ChordDocument& document, bool recordUndo)
{
    const juce::ScopedLock lock (documentLock);
    // Must precede the assignment below, since pushUndo() saves whatever currentDocument holds.
    // The -1 says that this step leaves the capo alone.
    if (recordUndo)
        pushUndo (-1);
    currentDocument = document;
    storeCurrent();
    ++revision;
}

void ChordProcessor::pushUndo (int capo)
{
    const juce::ScopedLock lock (documentLock);
    // Drops the oldest step first: with 40 stored, one goes before the new one is added, so the
    // stack stays at 40.
    while (undoStack.size() >= undoLimit)
        undoStack.erase (undoStack.begin());
    undoStack.push_back ({ currentDocument, capo });
}

void ChordProcessor::applyCapo (int fret)
{
    // Asking for 15 while the capo is at 2 sets 12 and saves 2 in the undo step. If the clamped
    // fret is the present one, nothing is saved and revision stays put.
    fret = juce::jlimit (0, 12, fret);
    const juce::ScopedLock lock (documentLock);
    const int before = (int) parameterValue ("capo");
    if (fret == before)
        return;
    pushUndo (before);
    // Set before storeCurrent(), which reads the capo back from the parameter.
    setParameterValue ("capo", (float) fret);
    storeCurrent();
    ++revision;
}

void ChordProcessor::undo()
{
    const juce::ScopedLock lock (documentLock);
    if (undoStack.empty())
        return;
    auto step = std::move (undoStack.back());
    undoStack.pop_back();
    currentDocument = std::move (step.document);
    // Only the capo returns with the document. Transpose and preview pitch keep their present
    // settings, because storeCurrent() writes the parameters over the restored fields.
    if (step.capo >= 0)
        setParameterValue ("capo", (float) step.capo);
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
    // Without a positive duration there is no song to file, so no track is made. Written as a
    // negation, the test also turns away NaN.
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
            // A known track keeps its status; only a new one has it worked out, further down.
            track.document = currentDocument;
            track.speed = playSpeed.load();
            return;
        }
    }

    LibraryTrack track;
    track.id = activeId;
    track.document = currentDocument;
    track.speed = playSpeed.load();
    // "N" spans do not count as chords, so a song with nothing else, or with no spans at all, is
    // filed as waiting.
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
    // The document's own capo and transpose date from the last storeCurrent(); the parameters may
    // have moved since, so both are read afresh.
    auto copy = document();
    copy.capoFret = (int) parameterValue ("capo");
    copy.displayTranspose = (int) parameterValue ("transpose");
    return copy;
}

ChordDocument ChordProcessor::exportDocument() const
{
    const auto copy = chartDocument();
    return parameterValue ("simplify") > 0.5f ? SimpleChords::document (copy) : copy;
}

Instrument ChordProcessor::instrument() const
{
    const int index = (int) parameterValue ("instrument");
    // Follows the order of the "instrument" choices in layout(): 1 is ukulele, 2 is piano, and any
    // other value falls back to guitar.
    return index == 1 ? Instrument::ukulele : index == 2 ? Instrument::piano : Instrument::guitar;
}

ChordShape ChordProcessor::displayedShape (const juce::String& label) const
{
    // A capo is a fretted instrument's: the piano plays the sounding chord,
    // spelled as the song's key spells it.
    if (instrument() == Instrument::piano)
        return ChordShapes::shape (soundingChord (label), Instrument::piano);
    return ChordShapes::shape (displayedChord (label), instrument());
}

juce::String ChordProcessor::soundingChord (const juce::String& label) const
{
    const auto shown = parameterValue ("simplify") > 0.5f ? SimpleChords::label (label) : label;
    // Passes 0 for the capo where displayedChord() passes the real fret.
    return Harmony::displayed (shown, parameterValue ("transpose"), 0.0, spellingKeyNow());
}

juce::String ChordProcessor::spellingKeyNow() const
{
    const juce::ScopedLock lock (documentLock);
    // The key is worked out again only when revision has moved. replace(), applyCapo() and undo()
    // raise revision under this same lock, so the cached key and its number belong to one
    // document.
    if (spellingKeyRevision != revision.load())
    {
        spellingKey = Harmony::songKey (currentDocument);
        spellingKeyRevision = revision.load();
    }
    return spellingKey;
}

juce::String ChordProcessor::displayedChord (const juce::String& label) const
{
    const auto key = spellingKeyNow();
    const auto shown = parameterValue ("simplify") > 0.5f ? SimpleChords::label (label) : label;
    return Harmony::displayed (shown, parameterValue ("transpose"), parameterValue ("capo"), key);
}

bool ChordProcessor::exporting (const juce::File& file)
{
    const auto copy = parameterValue ("simplify") > 0.5f ? SimpleChords::document (document()) : document();
    // Transpose reaches the file through these settings, and the capo is not passed on, so the
    // document is taken without the fields chartDocument() fills in.
    const auto settings = MidiExport::fromParameters (parameterValue ("timing"), parameterValue ("grid"), parameterValue ("transpose"));
    const bool ok = MidiExport::write (copy, parameterValue ("bpm"), settings, file);
    // The message is set on failure as well. Its second argument is true only for a capture timed
    // by the host that has a tempo and began after the host's zero.
    setMessage (MidiExport::message (ok, copy.captured && ! copy.tempo.isEmpty() && copy.hostOrigin > 0.0));
    return ok;
}

juce::File ChordProcessor::dragFile()
{
    const auto file = MidiExport::dragFile (cacheFolder());
    // A failed write gives an empty File, so the caller can tell that there is nothing to drag.
    return exporting (file) ? file : juce::File();
}
