#include "document/LyricsImport.h"
#include "document/ChordDocument.h"
#include "document/LyricMark.h"
#include "document/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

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

    // A mark for a moved time. LRC files carry milliseconds and offsets are
    // whole milliseconds, so the time is kept to the millisecond: hundredths
    // when that is exact (the editor's own form), else three decimals.
    juce::String mark (double seconds)
    {
        const auto ms = std::llround (std::min (seconds, 1.0e12) * 1000.0);
        if (ms % 10 == 0)
            return "[" + ChordDocument::timeText ((double) ms / 1000.0) + "]";
        const auto rest = ms % 60000;
        return "[" + juce::String (ms / 60000).paddedLeft ('0', 2) + ":" + juce::String (rest / 1000).paddedLeft ('0', 2)
             + "." + juce::String (rest % 1000).paddedLeft ('0', 3) + "]";
    }

    // NUL and the other control characters (tab, form feed and line breaks
    // aside) do not occur in text.
    bool isControl (juce::juce_wchar c)
    {
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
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

    const auto found = TextEncoding::detect (data, size);
    result.encoding = found.name;

    // In the encodings where plain ASCII stays one byte, a control byte means
    // a binary file whatever its other bytes decode to; UTF-16 and UTF-32
    // are checked once decoded.
    const bool wide = found.name.startsWith ("UTF-16") || found.name.startsWith ("UTF-32");
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (! wide && std::any_of (bytes, bytes + size, [] (unsigned char c) { return isControl (c); }))
    {
        result.outcome = Outcome::notText;
        return result;
    }

    if (found.name.isEmpty())
    {
        result.outcome = Outcome::unknownEncoding;
        return result;
    }

    const auto text = TextEncoding::decode (bytes + found.markLength, size - found.markLength, found.name);
    if (! text.has_value())
    {
        result.outcome = Outcome::undecodable;
        return result;
    }

    if (std::any_of (text->begin(), text->end(), [] (char c) { return isControl ((unsigned char) c); }))
    {
        result.outcome = Outcome::notText;
        return result;
    }

    auto imported = fromText (juce::String::fromUTF8 (text->data(), (int) text->size()));
    imported.encoding = found.name;
    return imported;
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

    auto lines = juce::StringArray::fromLines (text);

    // A text file ends its last line with a break; that break starts no line.
    if (lines.size() > 1 && lines[lines.size() - 1].isEmpty() && (text.endsWithChar ('\n') || text.endsWithChar ('\r')))
        lines.remove (lines.size() - 1);

    // Headers first: the offset applies to every mark, wherever it stands.
    // Header lines are dropped; on their own they change nothing else, so a
    // file with "[ti:…]" keeps its marks and order as one without it does.
    double offset = 0.0;
    std::vector<bool> header ((size_t) lines.size(), false);
    for (int i = 0; i < lines.size(); ++i)
    {
        juce::String key, value;
        if (! readHeader (lines[i], key, value))
            continue;
        header[(size_t) i] = true;
        if (key == "ti")
            result.title = value.substring (0, 80);
        else if (key == "ar")
            result.artist = value.substring (0, 80);
        else if (key == "offset")
            offset = value.getIntValue() / 1000.0;   // milliseconds; positive makes the words come sooner
    }

    std::vector<Entry> entries;
    entries.reserve ((size_t) lines.size());
    bool repeats = false;
    for (int i = 0; i < lines.size(); ++i)
    {
        if (header[(size_t) i])
            continue;

        const auto& line = lines.getReference (i);
        int wordsStart = 0;
        const auto tags = leadingTags (line, wordsStart);
        std::vector<double> times;
        int consumed = 0;
        for (const auto& tag : tags)
        {
            const auto seconds = LyricMark::read (tag);
            if (! seconds.has_value())
                break;
            times.push_back (std::max (0.0, *seconds - offset));
            consumed = line.indexOfChar (consumed, ']') + 1;
        }

        if (times.empty())
        {
            // An untimed line stays after the line it followed.
            entries.push_back ({ entries.empty() ? -1.0 : entries.back().order, line });
            continue;
        }

        repeats = repeats || times.size() > 1;
        const bool rewrite = times.size() > 1 || offset != 0.0;
        const auto words = line.substring (consumed);
        for (const double t : times)
            entries.push_back ({ t, rewrite ? mark (t) + words : line });
    }

    // Only a line sung more than once has to be put in its places; otherwise
    // the lines stay as the file orders them, blank ones included.
    juce::StringArray out;
    out.ensureStorageAllocated ((int) entries.size());
    if (repeats)
    {
        std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.order < b.order; });

        // Blank lines carry no time and would land anywhere once sorted.
        for (const auto& entry : entries)
            if (entry.line.trim().isNotEmpty())
                out.add (entry.line);
    }
    else
    {
        for (const auto& entry : entries)
            out.add (entry.line);
    }
    result.lyrics = out.joinIntoString ("\n");
    return result;
}

juce::String LyricsImport::message (const Result& result)
{
    switch (result.outcome)
    {
        case Outcome::ok:        return {};
        case Outcome::unreadable: return utf8 ("歌词导入失败：无法读取该文件。歌词未改变。");
        case Outcome::tooLarge:  return utf8 ("歌词导入失败：文件超过 1 MB，不像歌词文本。歌词未改变。");
        case Outcome::notText:   return utf8 ("歌词导入失败：这不是文本文件。歌词未改变。");
        case Outcome::undecodable:
            return utf8 ("歌词导入失败：文件看来是 ") + result.encoding
                 + utf8 (" 编码，但其中有按此编码无法解读的字节。请另存为 UTF-8 后再导入。歌词未改变。");
        case Outcome::unknownEncoding:
            return utf8 ("歌词导入失败：无法识别文件的文字编码，请另存为 UTF-8 后再导入。歌词未改变。");
    }
    return {};
}
