#include "engine/ChordProcessor.h"

#include "document/SafeXml.h"

#include <cmath>
#include <set>

// The saved session: the parameter tree under "VORLA_CHORD_STATE" with the
// current document and the music list as children, in JUCE's binary XML
// wrapper. A block from an older build simply lacks some children; values are
// repaired one by one, never refused as a whole.

namespace
{
    const juce::Identifier documentType ("VORLA_CHORD_DOCUMENT");
    const juce::Identifier libraryType ("LIBRARY");

    void removeChildren (juce::ValueTree& tree, const juce::Identifier& type)
    {
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild (i).hasType (type))
                tree.removeChild (i, nullptr);
    }

    bool isFiniteNumber (const juce::var& value)
    {
        if (! value.isString())
            return (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()) && std::isfinite ((double) value);

        // JUCE's own reader (not the C locale's), and all of the text.
        const auto text = value.toString().trim();
        auto rest = text.getCharPointer();
        const double number = juce::CharacterFunctions::readDoubleValue (rest);
        return text.isNotEmpty() && rest.isEmpty() && std::isfinite (number);
    }

    std::vector<LibraryTrack> readTracks (const juce::ValueTree& library)
    {
        std::vector<LibraryTrack> result;
        std::set<juce::String> ids;
        for (const auto& child : library)
        {
            if (! child.hasType ("TRACK"))
                continue;

            auto track = LibraryTrack::load (child);
            // Two tracks with one id would be one song to every lookup: the
            // later one would be unreachable and overwritten by the earlier.
            while (! ids.insert (track.id).second)
                track.id = juce::Uuid().toString();
            result.push_back (std::move (track));
        }
        return result;
    }
}

void ChordProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host asks from a thread of its own (a plug-in's messages run on
    // another): the session is read while the message thread stands still.
    std::unique_ptr<juce::MessageManagerLock> still;
    if (! juce::MessageManager::existsAndIsCurrentThread())
        still = std::make_unique<juce::MessageManagerLock>();
    sessionSnapshot().writeTo (destData);
}

// The tree the block holds, with the tracks kept apart: the snapshot writes
// them from the texts of the last save where they have not changed since.
SessionBlock::Snapshot ChordProcessor::sessionSnapshot()
{
    storeCurrent();

    auto state = parameters.copyState();
    const juce::ScopedLock lock (documentLock);
    state.appendChild (currentDocument.save(), nullptr);

    juce::ValueTree library (libraryType);
    library.setProperty ("activeId", activeId, nullptr);
    state.appendChild (library, nullptr);
    state.setProperty ("schemaVersion", 1, nullptr);

    return { state, tracks, savedTrackTexts };
}

void ChordProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // As above: the whole session is replaced while the message thread,
    // which owns it, stands still.
    std::unique_ptr<juce::MessageManagerLock> still;
    if (! juce::MessageManager::existsAndIsCurrentThread())
        still = std::make_unique<juce::MessageManagerLock>();

    auto xml = SafeXml::fromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    auto restored = ChordDocument::load (tree.getChildWithName (documentType));
    const auto library = tree.getChildWithName (libraryType);
    auto restoredTracks = readTracks (library);
    removeChildren (tree, documentType);
    removeChildren (tree, libraryType);

    // Saved values are taken one by one: a parameter whose value is not a
    // finite number keeps the value it has (JUCE's float parameters keep a
    // NaN, which would become the export tempo, and read text as 0).
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        // JUCE's parameter tree finds a parameter's child by its id, whatever the tag.
        if (child.hasProperty ("id") && ! isFiniteNumber (child.getProperty ("value")))
            tree.removeChild (i, nullptr);
        // A project saved in the middle of a capture opens with capture off:
        // recording starts only when someone asks for it.
        else if (child.getProperty ("id").toString() == "capture")
            tree.getChild (i).setProperty ("value", 0.0f, nullptr);
    }

    // A capture in progress belongs to the session being replaced.
    if (recorder.active())
        recorder.stop().file.deleteFile();

    // Bring the engine to rest: a job or batch still running belongs to the
    // session being replaced and is discarded when it ends.
    batchRunning = false;
    batchQueue.clear();
    ++sessionGeneration;
    cancelRequested = true;
    practiceOn = false;
    practiceStart = 0.0;
    practiceEnd = 0.0;

    parameters.replaceState (tree);

    stopPreviewAndCloseSource();
    position = 0.0;

    {
        const juce::ScopedLock lock (documentLock);
        currentDocument = std::move (restored);
        undoStack.clear();
        tracks = std::move (restoredTracks);
        activeId = library.getProperty ("activeId").toString();
        // The active song plays at its own saved speed; storeCurrent below
        // writes the speed back into it.
        trainer = false;
        playSpeed = 1.0;
        for (const auto& track : tracks)
            if (track.id == activeId)
                playSpeed = track.speed;
        storeCurrent();
    }

    ++revision;
    setMessage (juce::String::fromUTF8 ("和弦与校对已恢复；试听需要原音频仍在原路径。"));
}
