/*
 * Turns the options behind a song's outputs into children of its analysis document, and back
 * again. Reading takes stored children first and falls back to values inferred from the document's
 * own attributes when there are none. Both directions use the same three identifiers, so a change
 * to one of them makes records already on disk unreadable.
 */
#include "cli/CliRecord.h"
#include "document/SafeXml.h"

namespace CliRecord
{
    namespace
    {
        const juce::Identifier outputType ("OUTPUT"), extensionId ("extension"), optionsId ("options");
    }

    Reading read (const std::string& bytes)
    {
        Reading reading;
        if (bytes.empty())
            return reading;
        const auto xml = SafeXml::parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
        if (xml == nullptr || ! xml->hasTagName ("VORLA_CHORD_DOCUMENT"))
            return reading;

        for (auto* child : xml->getChildWithTagNameIterator (outputType.toString()))
        {
            const auto extension = child->getStringAttribute (extensionId.toString());
            for (int k = 0; k < CliOutputs::kindCount; ++k)
                if (extension == CliOutputs::extension ((CliOutputs::Kind) k))
                    reading.records[(CliOutputs::Kind) k] = child->getStringAttribute (optionsId.toString());
            // Set even when the extension matched no kind, so a document with unfamiliar records
            // is not given inferred ones on top.
            reading.stored = true;
        }
        if (reading.stored)
            return reading;

        // A missing attribute reads as 0, which counts as no transposition and no capo.
        const int transpose = xml->getIntAttribute ("displayTranspose");
        const int capo = xml->getIntAttribute ("capoFret");
        for (int k = 0; k < CliOutputs::kindCount; ++k)
            if (! (k == CliOutputs::lab && capo != 0))
                reading.records[(CliOutputs::Kind) k] = CliOutputs::madeWith ((CliOutputs::Kind) k, transpose, capo);
        return reading;
    }

    // A ValueTree is a handle to shared data, so the children also appear in the caller's tree.
    juce::ValueTree with (juce::ValueTree tree, const Records& records)
    {
        for (const auto& [kind, options] : records)
        {
            juce::ValueTree output (outputType);
            output.setProperty (extensionId, CliOutputs::extension (kind), nullptr);
            output.setProperty (optionsId, options, nullptr);
            tree.appendChild (output, nullptr);
        }
        return tree;
    }
}
