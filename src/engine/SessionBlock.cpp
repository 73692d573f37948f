#include "engine/SessionBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <map>

namespace SessionBlock
{
    namespace
    {
        // The form copyXmlToBinary writes in: one line, and elements inside
        // the document carry no header.
        const auto elementFormat = juce::XmlElement::TextFormat().singleLine().withoutHeader();

        juce::MemoryBlock textOf (const juce::ValueTree& tree)
        {
            juce::MemoryBlock result;
            if (auto xml = tree.createXml())
            {
                juce::MemoryOutputStream out (result, false);
                xml->writeTo (out, elementFormat);
            }
            return result;
        }

        void append (juce::MemoryBlock& block, size_t& at, const void* data, size_t size)
        {
            block.copyFrom (data, (int) at, size);
            at += size;
        }

        void append (juce::MemoryBlock& block, size_t& at, const char* text)
        {
            append (block, at, text, std::strlen (text));
        }
    }

    std::shared_ptr<const TrackText> TrackText::of (const LibraryTrack& track)
    {
        auto text = std::make_shared<TrackText>();
        text->track = track;
        text->xml = textOf (track.save());
        return text;
    }

    std::vector<std::shared_ptr<const TrackText>> TrackTexts::match (const std::vector<LibraryTrack>& tracks)
    {
        std::vector<std::shared_ptr<const TrackText>> found (tracks.size());
        const std::lock_guard<std::mutex> guard (lock);

        // Songs keep their places (new ones are appended), so the text at the
        // same place is nearly always the one; after a restore or any other
        // reordering the texts are found by id.
        std::map<juce::String, std::shared_ptr<const TrackText>> byId;
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            auto text = i < texts.size() ? texts[i] : nullptr;
            if (text != nullptr && text->track.id != tracks[i].id)
            {
                if (byId.empty())
                    for (const auto& kept : texts)
                        if (kept != nullptr)
                            byId.emplace (kept->track.id, kept);
                const auto other = byId.find (tracks[i].id);
                text = other != byId.end() ? other->second : nullptr;
            }
            // Equal tracks give equal text. The document compares by value,
            // so a zero that turned into a negative zero keeps the old "0".
            if (text != nullptr && text->track == tracks[i])
                found[i] = std::move (text);
        }

        texts = found;
        return found;
    }

    void TrackTexts::keep (size_t position, std::shared_ptr<const TrackText> text)
    {
        // A list matched since may have another track there: the text is
        // then simply not found by the next match.
        const std::lock_guard<std::mutex> guard (lock);
        if (position < texts.size())
            texts[position] = std::move (text);
    }

    Snapshot::Snapshot (juce::ValueTree stateWithEmptyLibrary, const std::vector<LibraryTrack>& tracks,
                        std::shared_ptr<TrackTexts> keptTexts)
        : state (std::move (stateWithEmptyLibrary)), texts (std::move (keptTexts))
    {
        auto kept = texts->match (tracks);
        pieces.reserve (tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            if (kept[i] != nullptr)
                pieces.push_back ({ std::move (kept[i]), {} });
            else
                pieces.push_back ({ nullptr, tracks[i] });
        }
    }

    void Snapshot::writeTo (juce::MemoryBlock& block) const
    {
        block.reset();
        const auto xml = state.createXml();
        if (xml == nullptr)
            return;

        // The tree without tracks, as copyXmlToBinary writes it: a magic
        // number, the text's length, the text and a terminating zero. The
        // empty "LIBRARY" is its last element, so the text ends in
        // "/></VORLA_CHORD_STATE>"; the tracks go where that "/>" was.
        juce::MemoryBlock head;
        juce::AudioProcessor::copyXmlToBinary (*xml, head);
        if (pieces.empty())
        {
            block = std::move (head);
            return;
        }

        const juce::String closing = "</" + xml->getTagName() + ">";
        const auto emptyEnd = "/>" + closing;
        const auto libraryEnd = "</LIBRARY>" + closing;

        // Anything else would be a change in JUCE's writer: then the whole
        // tree is written the plain way.
        if (head.getSize() < 9 + (size_t) emptyEnd.getNumBytesAsUTF8()
            || std::memcmp (static_cast<const char*> (head.getData()) + head.getSize() - 1 - (size_t) emptyEnd.getNumBytesAsUTF8(),
                            emptyEnd.toRawUTF8(), (size_t) emptyEnd.getNumBytesAsUTF8()) != 0)
        {
            auto whole = state.createCopy();
            auto library = whole.getChildWithName ("LIBRARY");
            for (const auto& piece : pieces)
                library.appendChild ((piece.text != nullptr ? piece.text->track : piece.track).save(), nullptr);
            if (auto wholeXml = whole.createXml())
                juce::AudioProcessor::copyXmlToBinary (*wholeXml, block);
            return;
        }

        const auto* headText = static_cast<const char*> (head.getData()) + 8;
        const size_t headLength = head.getSize() - 9;
        const size_t keptLength = headLength - (size_t) emptyEnd.getNumBytesAsUTF8();

        std::vector<std::shared_ptr<const TrackText>> trackTexts;
        trackTexts.reserve (pieces.size());
        size_t length = keptLength + 1 + (size_t) libraryEnd.getNumBytesAsUTF8();
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            auto text = pieces[i].text;
            if (text == nullptr)
            {
                text = TrackText::of (pieces[i].track);
                texts->keep (i, text);
            }
            length += text->xml.getSize();
            trackTexts.push_back (std::move (text));
        }

        block.setSize (8 + length + 1, false);
        size_t at = 0;
        append (block, at, head.getData(), 4);
        const auto lengthField = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        append (block, at, &lengthField, 4);
        append (block, at, headText, keptLength);
        append (block, at, ">");
        for (const auto& text : trackTexts)
            append (block, at, text->xml.getData(), text->xml.getSize());
        append (block, at, libraryEnd.toRawUTF8());
        block[at] = 0;
    }
}
