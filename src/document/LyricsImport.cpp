#include "document/LyricsImport.h"
#include "document/ChordDocument.h"
#include "document/Utf8Text.h"

#include <algorithm>
#include <vector>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // A time tag in the lyrics' own grammar: "[" digits ":" digits-and-dots "]".
    bool readTimeTag (const juce::String& tag, double& seconds)
    {
        if (tag.indexOfChar (':') < 0 || tag.indexOfChar (':') != tag.lastIndexOfChar (':'))
            return false;
        const auto minutes = tag.upToFirstOccurrenceOf (":", false, false);
        const auto rest = tag.fromFirstOccurrenceOf (":", false, false);
        if (! minutes.containsOnly ("0123456789") || ! rest.containsOnly ("0123456789."))
            return false;
        seconds = minutes.getLargeIntValue() * 60.0 + rest.getDoubleValue();
        return true;
    }

    // The leading "[…]" groups of a line, and where the words begin.
    juce::StringArray leadingTags (const juce::String& line, int& wordsStart)
    {
        juce::StringArray tags;
        int at = 0;
        while (line[at] == '[')
        {
            const int close = line.indexOfChar (at, ']');
            if (close < 0)
                break;
            tags.add (line.substring (at + 1, close));
            at = close + 1;
        }
        wordsStart = at;
        return tags;
    }

    juce::String mark (double seconds)
    {
        return "[" + ChordDocument::timeText (seconds) + "]";
    }

    struct Entry
    {
        double order;        // time, or that of the entry before an untimed line
        juce::String line;
    };
}

LyricsImport::Result LyricsImport::read (const juce::File& file)
{
    Result result;
    if (! file.existsAsFile())
        return result;
    if (file.getSize() > largestFile)
    {
        result.outcome = Outcome::tooLarge;
        return result;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return result;
    return fromBytes (bytes.getData(), bytes.getSize());
}

LyricsImport::Result LyricsImport::fromBytes (const void* data, size_t size)
{
    Result result;
    if ((juce::int64) size > largestFile)
    {
        result.outcome = Outcome::tooLarge;
        return result;
    }

    // NUL and the other control bytes (tab and line breaks aside) do not
    // occur in text; a file with them is binary whatever its bytes decode to.
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = bytes[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
        {
            result.outcome = Outcome::notText;
            return result;
        }
    }

    const auto text = Utf8Text::decode (data, size);
    if (! text.has_value())
    {
        result.outcome = Outcome::notUtf8;
        return result;
    }
    return fromText (*text);
}

namespace
{
    // A header line is one "[key:value]" tag with a key of letters and nothing after it.
    bool readHeader (const juce::String& line, juce::String& key, juce::String& value)
    {
        int wordsStart = 0;
        const auto tags = leadingTags (line, wordsStart);
        if (tags.size() != 1 || line.substring (wordsStart).trim().isNotEmpty() || ! tags[0].containsChar (':'))
            return false;
        key = tags[0].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
        value = tags[0].fromFirstOccurrenceOf (":", false, false).trim();
        return key.isNotEmpty() && key.containsOnly ("abcdefghijklmnopqrstuvwxyz");
    }
}

LyricsImport::Result LyricsImport::fromText (const juce::String& text)
{
    Result result;
    result.outcome = Outcome::ok;

    const auto lines = juce::StringArray::fromLines (text);

    // Headers first: the offset applies to every mark, wherever it stands.
    double offset = 0.0;
    bool rewrite = false;
    for (const auto& line : lines)
    {
        juce::String key, value;
        if (! readHeader (line, key, value))
            continue;
        rewrite = true;
        if (key == "ti")
            result.title = value.substring (0, 80);
        else if (key == "ar")
            result.artist = value.substring (0, 80);
        else if (key == "offset")
            offset = value.getIntValue() / 1000.0;   // milliseconds; positive makes the words come sooner
    }

    std::vector<Entry> entries;
    for (const auto& line : lines)
    {
        juce::String key, value;
        if (readHeader (line, key, value))
            continue;

        int wordsStart = 0;
        const auto tags = leadingTags (line, wordsStart);
        std::vector<double> times;
        int consumed = 0;
        for (const auto& tag : tags)
        {
            double seconds = 0;
            if (! readTimeTag (tag, seconds))
                break;
            times.push_back (std::max (0.0, seconds - offset));
            consumed = line.indexOfChar (consumed, ']') + 1;
        }

        if (times.empty())
        {
            // An untimed line stays after the line it followed.
            entries.push_back ({ entries.empty() ? -1.0 : entries.back().order, line });
            continue;
        }

        if (times.size() > 1 || offset != 0.0)
            rewrite = true;
        const auto words = line.substring (consumed);
        for (const double t : times)
            entries.push_back ({ t, rewrite ? mark (t) + words : line });
    }

    if (! rewrite)
    {
        result.lyrics = text;
        return result;
    }

    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.order < b.order; });

    // Blank lines carry no time and would land anywhere once sorted.
    juce::StringArray out;
    for (const auto& entry : entries)
        if (entry.line.trim().isNotEmpty())
            out.add (entry.line);
    result.lyrics = out.joinIntoString ("\n");
    return result;
}

juce::String LyricsImport::message (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::ok:        return {};
        case Outcome::unreadable: return utf8 ("歌词导入失败：无法读取该文件。歌词未改变。");
        case Outcome::tooLarge:  return utf8 ("歌词导入失败：文件超过 1 MB，不像歌词文本。歌词未改变。");
        case Outcome::notText:   return utf8 ("歌词导入失败：这不是文本文件。歌词未改变。");
        case Outcome::notUtf8:   return utf8 ("歌词导入失败：文件不是 UTF-8 编码，请另存为 UTF-8 后再导入。歌词未改变。");
    }
    return {};
}
