#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// XML from outside the process (analysis files, the settings file, the saved
// session) is parsed by libxml2 and only then turned into JUCE's XmlElement.
// JUCE's own parser loops forever on some well-formed documents (a
// processing instruction followed by text inside an element) and reads past
// its buffer on a character reference cut off at the end of the text, so it
// never sees text we did not write ourselves.
namespace SafeXml
{
    // The document element of `text`, or null when the text is not
    // well-formed XML or declares a DTD (none of our files have one, and
    // entities from a DTD are how XML asks for unbounded memory). Comments
    // and processing instructions are dropped, whitespace-only text is
    // ignored, as JUCE's parser does.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    // The same for a file's text (UTF-8 or UTF-16 with a byte-order mark).
    std::unique_ptr<juce::XmlElement> parse (const juce::File& file);

    // Reads the block AudioProcessor::copyXmlToBinary writes: a magic
    // number, a length and the XML as UTF-8.
    std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);
}
