#pragma once

#include "document/ChordDocument.h"

// The analysis file (".vchord"): the document's tree as XML text, UTF-8
// without a byte-order mark, every line ending CR LF. The editor, the lyric
// drafts and anything else that stores a document as a file go through here,
// so there is one text form.
namespace DocumentFile
{
    inline constexpr const char* extension = ".vchord";

    // The full file text of a tree or document.
    juce::String text (const juce::ValueTree& tree);
    juce::String text (const ChordDocument& document);

    // Writes through a temporary file beside the target, so a failed write
    // leaves any existing file as it was. False when anything went wrong.
    bool write (const juce::ValueTree& tree, const juce::File& file);
    bool write (const ChordDocument& document, const juce::File& file);

    enum class Outcome
    {
        ok,          // `document` holds the analysis
        unreadable,  // the file could not be read or is not XML
        invalid      // XML, but not a usable analysis (no duration after loading)
    };

    struct Reading
    {
        Outcome outcome = Outcome::unreadable;
        ChordDocument document;
    };

    // Reads and checks an analysis file; a `source` that is not an absolute
    // path is taken relative to the folder holding the file.
    Reading read (const juce::File& file);

    // The same from text already in memory, with the folder for a relative source.
    Reading parse (const juce::String& text, const juce::File& folder);

    // The user's words for a reading that failed ("分析文件无法读取。" or
    // "分析文件无效。"); empty for a good one.
    juce::String message (Outcome outcome);
}
