#include "document/ChordProText.h"
#include "document/BeatGrid.h"
#include "document/Harmony.h"

#include <cmath>

namespace ChordProText
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        // A lyric line longer than this many bars is taken to end there; the
        // rest of the time up to the next line is played, not sung.
        constexpr double barsPerLyricLine = 2.0;

        // Bars of a beat grid shorter than this (in seconds) are damage, not
        // music: a tempo of 300 BPM in 1/4 is longer.
        constexpr double shortestBar = 0.15;

        bool inWord (juce::juce_wchar c)
        {
            return c < 128 && juce::CharacterFunctions::isLetterOrDigit (c);
        }

        // The start of the Latin word nearest to `at` when `at` would split
        // one or sit on the gap before one; other text (Chinese, one
        // character a word) takes the chord where it falls.
        int wordStart (const juce::Array<juce::juce_wchar>& chars, int at)
        {
            const int length = chars.size();
            auto skipGap = [&] (int i) { while (i < length && chars[i] == ' ') ++i; return i; };
            if (at >= length)
                return at;
            if (chars[at] == ' ')
                return skipGap (at) < length ? skipGap (at) : at;
            if (! inWord (chars[at]) || at == 0 || ! inWord (chars[at - 1]))
                return at;
            int back = at, forward = at;
            while (back > 0 && inWord (chars[back - 1]))
                --back;
            while (forward < length && inWord (chars[forward]))
                ++forward;
            forward = skipGap (forward);
            if (forward >= length)
                return back;
            return at - back <= forward - at ? back : forward;
        }

        struct Song
        {
            const ChordDocument& document;
            int transpose, capo;
            juce::String key;   // the song's, before transposing
            double bar;      // seconds
            double origin;   // a bar line
            std::vector<double> downbeats;   // the detected bar lines; none: every `bar` from `origin`

            // The bar lines strictly between `from` and `to`. With detected
            // downbeats, the bars before the first and after the last go on
            // at the length of their neighbour.
            std::vector<double> barLines (double from, double to) const
            {
                std::vector<double> lines;
                if (downbeats.empty())
                {
                    for (double k = std::floor ((from - origin) / bar) + 1.0;; k += 1.0)
                    {
                        const double t = origin + k * bar;
                        if (t >= to)
                            break;
                        lines.push_back (t);
                    }
                    return lines;
                }
                auto length = [this] (double a, double b) { return b - a >= shortestBar ? b - a : bar; };
                const auto n = downbeats.size();
                const double first = n > 1 ? length (downbeats[0], downbeats[1]) : bar;
                const double last = n > 1 ? length (downbeats[n - 2], downbeats[n - 1]) : bar;
                for (double k = std::max (1.0, std::floor ((downbeats.front() - to) / first));; k += 1.0)
                {
                    const double t = downbeats.front() - k * first;
                    if (t <= from)
                        break;
                    if (t < to)
                        lines.insert (lines.begin(), t);
                }
                for (double t : downbeats)
                    if (from < t && t < to)
                        lines.push_back (t);
                for (double k = std::max (1.0, std::floor ((from - downbeats.back()) / last));; k += 1.0)
                {
                    const double t = downbeats.back() + k * last;
                    if (t >= to)
                        break;
                    if (t > from)
                        lines.push_back (t);
                }
                return lines;
            }

            juce::String chordAt (double t) const
            {
                juce::String label ("N");
                for (const auto& span : document.chords)
                    if (span.start <= t && t < span.end)
                        label = span.label;
                return name (label);
            }

            juce::String name (const juce::String& label) const
            {
                const auto shown = Harmony::displayed (label, transpose, capo, key);
                return shown == "N" ? juce::String ("N.C.") : shown;
            }

            // The chord sounding at `from` and every change before `to`,
            // repeats dropped, with their times. The recogniser places a
            // change within a few frames of where it is played, so one that
            // close to either edge (an eighth of a bar, at most a quarter of
            // the stretch) counts as on that edge.
            std::vector<std::pair<double, juce::String>> changes (double from, double to) const
            {
                const double near = juce::jmin (bar / 8, (to - from) / 4);
                std::vector<std::pair<double, juce::String>> list { { from, chordAt (from + near) } };
                for (const auto& span : document.chords)
                    if (span.start > from + near && span.start < to - near && name (span.label) != list.back().second)
                        list.push_back ({ span.start, name (span.label) });
                return list;
            }

            juce::String chordLine (double from, double to) const
            {
                juce::StringArray names;
                for (const auto& [time, chord] : changes (from, to))
                    names.add ("[" + chord + "]");
                return names.joinIntoString (" ");
            }

            // One line per bar between `from` and `to`; a piece of a bar
            // shorter than a quarter of one joins its neighbour.
            void bars (double from, double to, juce::StringArray& out) const
            {
                if (to - from <= 0.0)
                    return;
                std::vector<double> lines { from };
                for (double t : barLines (from, to))
                    if (t - from >= 0.25 * bar && to - t >= 0.25 * bar)
                        lines.push_back (t);
                lines.push_back (to);
                for (size_t i = 0; i + 1 < lines.size(); ++i)
                    out.add (chordLine (lines[i], lines[i + 1]));
            }

            // The chords placed into the text where they fall in time,
            // moved back to the start of a Latin word they would split.
            juce::String sung (const juce::String& text, double from, double to) const
            {
                const auto characters = text.toUTF32();
                const int length = (int) characters.length();
                juce::Array<juce::juce_wchar> chars;
                for (int i = 0; i < length; ++i)
                    chars.add (characters[i]);

                std::vector<std::pair<int, juce::String>> marks;
                for (const auto& [time, chord] : changes (from, to))
                {
                    int at = juce::jlimit (0, length, (int) std::lround ((time - from) / (to - from) * length));
                    at = wordStart (chars, at);
                    if (! marks.empty())   // chords stay in their order
                        at = juce::jmax (at, marks.back().first);
                    marks.push_back ({ at, chord });
                }

                juce::String result;
                size_t next = 0;
                for (int i = 0; i <= length; ++i)
                {
                    while (next < marks.size() && marks[next].first <= i)
                        result << "[" << marks[next++].second << "]";
                    if (i < length)
                        result << juce::String::charToString (chars[i]);
                }
                return result;
            }
        };
    }

    juce::String write (const ChordDocument& document, int transpose, int capo)
    {
        const double tempo = document.detectedBpm > 0 ? document.detectedBpm : document.bpm;
        const auto key = Harmony::songKey (document);
        Song song { document, transpose, capo, key, 4.0 * 60.0 / juce::jlimit (20.0, 300.0, tempo), document.gridOffset, {} };

        // The song's own bars where its beat grid knows them.
        const int perBar = BeatGrid::present (document) ? BeatGrid::beatsPerBar (document.tempo) : 0;
        const double gridTempo = perBar > 0 ? BeatGrid::tempo (document.tempo) : 0.0;
        if (gridTempo > 0 && perBar * 60.0 / gridTempo >= shortestBar)
        {
            song.downbeats = BeatGrid::downbeats (document.tempo);
            song.bar = perBar * 60.0 / gridTempo;
        }

        juce::StringArray out;
        auto title = document.title;
        if (title.isEmpty())
            title = juce::File (document.source).getFileNameWithoutExtension();
        out.add ("{title: " + title + "}");
        if (document.artist.isNotEmpty())
            out.add ("{artist: " + document.artist + "}");
        if (key.isNotEmpty())
            out.add ("{key: " + Harmony::displayed (key, transpose, capo, key) + "}");
        if (capo > 0)
            out.add ("{capo: " + juce::String (capo) + "}");
        if (document.detectedBpm > 0)
            out.add ("{tempo: " + juce::String (juce::roundToInt (document.detectedBpm)) + "}");
        if (perBar > 0)
            out.add ("{time: " + juce::String (perBar) + "/4}");
        out.add ({});

        // A line marked at or after the song's end (a closing line, or a
        // mark the lyrics editor pulled back to the end) is sung last.
        juce::Array<LyricLine> timed;
        for (const auto& line : document.lyrics)
            if (line.start >= 0)
                timed.add (line);
        std::stable_sort (timed.begin(), timed.end(), [] (const LyricLine& a, const LyricLine& b) { return a.start < b.start; });

        double position = 0.0;
        for (int i = 0; i < timed.size(); ++i)
        {
            const double start = juce::jmin (timed[i].start, document.duration);
            const double next = i + 1 < timed.size() ? juce::jmin (timed[i + 1].start, document.duration) : document.duration;
            const double end = juce::jmin (next, start + barsPerLyricLine * song.bar);
            song.bars (position, start, out);
            const auto text = timed[i].text.trim();
            if (end > start)
                out.add (text.isEmpty() ? song.chordLine (start, end) : song.sung (text, start, end));
            else if (text.isNotEmpty() && start >= document.duration)   // after the last chord
                out.add (text);
            else if (text.isNotEmpty())   // sung at the same moment as the next line
                out.add ("[" + song.chordAt (start) + "]" + text);
            position = juce::jmax (position, end);
        }
        song.bars (position, document.duration, out);

        bool heading = false;
        for (const auto& line : document.lyrics)
        {
            if (line.start >= 0)
                continue;
            if (! heading)
            {
                out.add ({});
                out.add (utf8 ("{comment: 歌词（未标记时间）}"));
                heading = true;
            }
            out.add (line.text);
        }
        return out.joinIntoString ("\n") + "\n";
    }
}
