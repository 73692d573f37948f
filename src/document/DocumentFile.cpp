/*
 * Turns documents into file text and back. Writing goes from tree to XML to CR LF text to a
 * replaced file; reading parses the XML, loads the document, judges it by its duration and then
 * resolves its source path.
 */
#include "document/DocumentFile.h"

#include "document/SafeWrite.h"
#include "document/SafeXml.h"
#include "document/UserPath.h"

namespace
{
juce::String withCrLf (const juce::String& text)
{
    // CR LF pairs collapse first; otherwise the lone CR pass would turn each pair into two line
    // breaks.
    return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
}
} // namespace

namespace DocumentFile
{
juce::String text (const juce::ValueTree& tree)
{
    if (auto xml = tree.createXml())
        return withCrLf (xml->toString());

    return {};
}

juce::String text (const ChordDocument& document)
{
    return text (document.save());
}

bool write (const juce::ValueTree& tree, const juce::File& file)
{
    const auto content = text (tree);

    // An invalid tree gives empty text, and stopping here keeps it from replacing an existing
    // file.
    if (content.isEmpty())
        return false;

    return SafeWrite::replace (file, content);
}

bool write (const ChordDocument& document, const juce::File& file)
{
    return write (document.save(), file);
}

Reading parse (const juce::String& content, const juce::File& folder)
{
    Reading reading;
    auto xml = SafeXml::parse (content);

    // A fresh Reading already says unreadable.
    if (xml == nullptr)
        return reading;

    reading.document = ChordDocument::load (juce::ValueTree::fromXml (*xml));
    reading.outcome = reading.document.duration > 0 ? Outcome::ok : Outcome::invalid;

    auto& source = reading.document.source;

    // An empty source stays empty instead of resolving to the folder.
    if (source.isNotEmpty() && ! source.startsWithChar ('/') && folder != juce::File())
        source = UserPath::resolve (folder, source).getFullPathName();

    return reading;
}

Reading read (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // loadFileAsString also copes with a byte-order mark some editors add.
    return parse (file.loadFileAsString(), file.getParentDirectory());
}

juce::String message (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::unreadable: return juce::String::fromUTF8 ("分析文件无法读取。");
        case Outcome::invalid:    return juce::String::fromUTF8 ("分析文件无效。");
        case Outcome::ok:         break;
    }

    return {};
}
} // namespace DocumentFile
