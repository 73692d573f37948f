/*
 * Cuts a manifest into entries in one pass over its bytes, dropping blank and comment lines in
 * line mode, and gives each a full path, its number and any problem.
 */
#include "cli/CliManifest.h"
#include "cli/RawPath.h"

namespace CliManifest
{
namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    bool blank (const std::string& line)
    {
        return line.find_first_not_of (" \t") == std::string::npos;
    }
}

std::vector<Entry> parse (const std::string& bytes, const std::string& folder, bool nulSeparated)
{
    std::vector<Entry> entries;
    const char separator = nulSeparated ? '\0' : '\n';
    size_t start = 0;
    if (! nulSeparated && bytes.compare (0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;

    // Skipped lines are counted too, so the number matches a text editor: in "a", an empty line,
    // "b", the entry b is number 3.
    for (int line = 1; start < bytes.size(); ++line)
    {
        auto end = bytes.find (separator, start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string text = bytes.substr (start, end - start);
        start = end + 1;

        if (! nulSeparated)
        {
            if (! text.empty() && text.back() == '\r')
                text.pop_back();
            // An empty line counts as blank, so text[0] is read only when there is a character.
            if (blank (text) || text[0] == '#')
                continue;
        }
        else if (text.empty())
        {
            continue;
        }

        Entry entry;
        entry.line = line;
        entry.written = text;
        if (! nulSeparated && ! RawPath::isUtf8 (text))
            entry.problem = utf8 ("清单第 ") + juce::String (line) + utf8 (" 行不是 UTF-8 文本；请把清单存为 UTF-8，或用 --null 的 NUL 分隔形式");
        entry.path = text[0] == '/' ? text : RawPath::join (folder, text);
        entries.push_back (std::move (entry));
    }
    return entries;
}
}
