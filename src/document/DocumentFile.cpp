#include "document/DocumentFile.h"

namespace
{
juce::String withCrLf (const juce::String& text)
{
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

    if (content.isEmpty())
        return false;

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        const auto utf8 = content.toUTF8();
        const auto bytes = utf8.sizeInBytes() - 1; // without the terminating zero

        if (! out.write (utf8.getAddress(), bytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool write (const ChordDocument& document, const juce::File& file)
{
    return write (document.save(), file);
}

Reading parse (const juce::String& content, const juce::File& folder)
{
    Reading reading;
    auto xml = juce::parseXML (content);

    if (xml == nullptr)
        return reading;

    reading.document = ChordDocument::load (juce::ValueTree::fromXml (*xml));
    reading.outcome = reading.document.duration > 0 ? Outcome::ok : Outcome::invalid;

    auto& source = reading.document.source;

    if (source.isNotEmpty() && ! juce::File::isAbsolutePath (source) && folder != juce::File())
        source = folder.getChildFile (source).getFullPathName();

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
