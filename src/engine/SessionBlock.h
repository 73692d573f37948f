#pragma once

#include "engine/LibraryTrack.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <mutex>
#include <vector>

// The saved session without the cost of writing 500 songs as XML on every
// change. Every "TRACK" element is written once, as the text JUCE's XML writer
// gives it in the single-line form AudioProcessor::copyXmlToBinary uses, and
// kept together with the track it was written from. A later save reuses that
// text while the track is still equal to it; only changed tracks are written
// again. Joining the pieces gives exactly the block copyXmlToBinary makes of
// the whole tree, so old and new builds read each other's sessions.
namespace SessionBlock
{
    // One track and its "TRACK" element as text. Never changed once made, so
    // any thread may read it.
    struct TrackText
    {
        LibraryTrack track;
        juce::MemoryBlock xml;

        static std::shared_ptr<const TrackText> of (const LibraryTrack&);
    };

    // The texts of the tracks last saved, by their place in the list. Shared
    // by the engine and the snapshots it hands out; its own lock makes it
    // usable from a writer thread.
    class TrackTexts
    {
    public:
        // Per track, in list order: its kept text when that was written from
        // this exact track, otherwise null. Texts of tracks no longer in the
        // list are forgotten.
        std::vector<std::shared_ptr<const TrackText>> match (const std::vector<LibraryTrack>& tracks);
        // The text written for the track at `position` of the list last matched.
        void keep (size_t position, std::shared_ptr<const TrackText> text);

    private:
        std::mutex lock;
        std::vector<std::shared_ptr<const TrackText>> texts;
    };

    // What one save needs, taken on the message thread in a moment: the state
    // tree without the tracks (parameters, current document, "LIBRARY" with
    // its active id) and, per track in list order, its kept text or a copy of
    // the track to write. It owns all of it, so it can be joined on another
    // thread while the engine goes on.
    class Snapshot
    {
    public:
        Snapshot() = default;
        Snapshot (juce::ValueTree stateWithEmptyLibrary, const std::vector<LibraryTrack>& tracks,
                  std::shared_ptr<TrackTexts> texts);

        // The block AudioProcessor::copyXmlToBinary writes for the whole tree.
        // Tracks without a kept text are written here and their text kept.
        void writeTo (juce::MemoryBlock& block) const;

    private:
        struct Piece
        {
            std::shared_ptr<const TrackText> text;
            LibraryTrack track; // only when there is no text yet
        };

        juce::ValueTree state;
        std::vector<Piece> pieces;
        std::shared_ptr<TrackTexts> texts;
    };
}
