#include "document/ChordDocument.h"
#include "document/LyricMark.h"

#include <cmath>

namespace
{
// Reads the mark at the very start of a line. Returns the time in seconds
// and sets `wordsFrom` to the index after "]", or returns -1 when the line
// does not start with a mark (the line is then untimed, text intact).
double readMark (const juce::String& line, int& wordsFrom)
{
    if (! line.startsWithChar ('['))
        return -1;

    const int close = line.indexOfChar (']');

    if (close < 2)
        return -1;

    const auto time = LyricMark::read (line.substring (1, close));

    if (! time.has_value())
        return -1;

    wordsFrom = close + 1;
    return *time;
}

juce::String mark (double time)
{
    return "[" + ChordDocument::timeText (time) + "]";
}
} // namespace

// Built from JUCE's locale-independent number formatting, so a decimal-comma
// locale cannot turn a lyric mark into one that no longer parses. The time is
// rounded to hundredths before minutes are split off: 59.996 s is one minute,
// never "00:60.00".
juce::String ChordDocument::timeText (double time)
{
    const double clamped = std::isfinite (time) ? juce::jlimit (-1.0e12, 1.0e12, time) : 0.0;
    const auto hundredths = std::llround (std::abs (clamped) * 100.0);
    const auto minutes = hundredths / 6000;
    const auto rest = hundredths % 6000;
    const auto sign = clamped < 0 && hundredths > 0 ? "-" : "";

    return sign + juce::String (minutes).paddedLeft ('0', 2) + ":"
         + juce::String (rest / 100).paddedLeft ('0', 2) + "." + juce::String (rest % 100).paddedLeft ('0', 2);
}

juce::Array<LyricLine> ChordDocument::parseLyrics (const juce::String& text, double duration)
{
    const double songEnd = duration > 0 ? duration : 0.0;
    juce::Array<LyricLine> result;

    for (auto& line : juce::StringArray::fromLines (text))
    {
        int wordsFrom = 0;
        const double time = readMark (line, wordsFrom);

        if (time < 0)
            result.add ({ -1.0, line });
        else
            result.add ({ juce::jlimit (0.0, songEnd, time), line.substring (wordsFrom) });
    }

    return result;
}

juce::String ChordDocument::lyricText() const
{
    juce::StringArray lines;

    for (auto& line : lyrics)
        lines.add (line.start >= 0 && std::isfinite (line.start) ? mark (line.start) + line.text : line.text);

    return lines.joinIntoString ("\n");
}
