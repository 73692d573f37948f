/*
 * Builds the progress texts and keeps one live line on the terminal without mixing it with other
 * output. Reporter counts outcomes in its tally and hands that to the text functions. Each message
 * follows the same order: clear() wipes the live line, the text is written, and draw() puts the
 * line back. Reporter has no lock, so its calls must not overlap. It never sets tally.total or
 * tally.audioSeconds; the caller does, and while total is 0 no live line appears.
 */
#include "cli/CliProgress.h"
#include "cli/CliErrors.h"

#include <cerrno>
#include <cmath>
#include <ostream>

namespace CliProgress
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        bool wide (juce::juce_wchar c)
        {
            // Code point ranges counted as two columns; U+5B8C (完), for example, falls in
            // 0x2E80..0xA4CF.
            return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
                || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
                || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
        }

        // Nothing that would move the cursor or colour the terminal reaches it
        // from a file name.
        juce::String printable (const juce::String& text)
        {
            juce::String clean;
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                // Each control character becomes one '?', so an escape sequence such as ESC [2J
                // shows as the harmless text "?[2J".
                clean << juce::String::charToString (c < 0x20 || c == 0x7F ? (juce::juce_wchar) '?' : c);
            }
            return clean;
        }
    }

    juce::String clock (double seconds)
    {
        // Rounding comes before the split into fields, so 59.6 gives "1:00" and not "0:60".
        // Negative times count as 0.
        const auto s = (long long) std::llround (std::max (0.0, seconds));
        if (s >= 3600)
            return juce::String::formatted ("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
        return juce::String::formatted ("%lld:%02lld", s / 60, s % 60);
    }

    int columns (const juce::String& text)
    {
        int n = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            n += wide (p.getAndAdvance()) ? 2 : 1;
        return n;
    }

    juce::String fit (const juce::String& text, int width)
    {
        if (columns (text) <= width)
            return text;
        juce::String cut;
        int n = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const int w = wide (c) ? 2 : 1;
            // One column is kept for the "…". At width 4, "abcdef" becomes "abc…", while "完成了"
            // becomes "完…", three columns, because a wide character is never split.
            if (n + w > width - 1)
                break;
            cut << juce::String::charToString (c);
            n += w;
        }
        return cut + utf8 ("…");
    }

    juce::String progressLine (const Tally& t, const juce::String& current, int width)
    {
        juce::String line;
        line << "[" << t.done << "/" << t.total << "] " << clock (t.elapsed) << utf8 (" 已用，");
        // Average time per finished file times the files left: 4 of 16 done in 60 s gives 60 / 4 *
        // 12 = 180, shown as "3:00". Requiring done > 0 also avoids dividing by zero.
        if (t.done > 0 && t.done < t.total)
            line << utf8 ("约 ") << clock (t.elapsed / t.done * (t.total - t.done)) << utf8 (" 剩余");
        else
            line << utf8 ("剩余时间估算中");
        if (current.isNotEmpty())
            line << "  " << printable (current);
        // One column stays free because a line that fills the terminal may wrap, and "\r" would
        // then return only to the start of its last row.
        return fit (line, std::max (10, width - 1));
    }

    juce::String finishedLine (const Tally& t, Outcome outcome, const juce::String& path, const juce::String& error)
    {
        auto line = "[" + juce::String (t.done) + "/" + juce::String (t.total) + "] ";
        switch (outcome)
        {
            case Outcome::analysed: return line + utf8 ("完成 ") + printable (path);
            case Outcome::skipped:  return line + utf8 ("跳过 ") + printable (path)
                                         + utf8 ("（") + (error.isEmpty() ? utf8 ("输出已是最新") : printable (error)) + utf8 ("）");
            case Outcome::failed:   break;
        }
        return line + utf8 ("失败 ") + printable (path) + utf8 ("：") + printable (error);
    }

    juce::String summary (const Tally& t)
    {
        juce::String s;
        s << utf8 ("共 ") << t.total << utf8 (" 个文件：分析 ") << t.analysed << utf8 (" 个，失败 ") << t.failed
          << utf8 (" 个，跳过 ") << t.skipped << utf8 (" 个；音频共 ") << clock (t.audioSeconds)
          << utf8 ("，用时 ") << (t.elapsed < 60 ? juce::String (t.elapsed, 1) + utf8 (" 秒") : clock (t.elapsed));
        // 600 s of audio analysed in 60 s reads as 10.0 times real time; with no time elapsed the
        // ratio has no meaning and is left out.
        if (t.analysed > 0 && t.elapsed > 0)
            s << utf8 ("，速度为实时的 ") << juce::String (t.audioSeconds / t.elapsed, 1) << utf8 (" 倍");
        return s;
    }

    //==========================================================================
    Reporter::Reporter (std::ostream& o, std::ostream& e, bool isTerminal, int columnsWide, bool beQuiet)
        : out (o), err (e), terminal (isTerminal), quiet (beQuiet), width (columnsWide),
          startMs (juce::Time::getMillisecondCounterHiRes())
    {
    }

    void Reporter::clear()
    {
        // "\r" returns to the first column and "\x1b[K" erases to the end of the line. `drawn` is
        // set only past the terminal check in draw(), so plain output gets no control characters.
        if (drawn)
            err << "\r\x1b[K";
        drawn = false;
    }

    void Reporter::draw()
    {
        tally.elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
        // Once the last file is done the line is not redrawn, which leaves the terminal free for
        // the summary.
        if (! terminal || quiet || tally.done >= tally.total)
            return;
        // Every file in hand, the oldest first; the line is cut to the terminal.
        err << "\r" << progressLine (tally, current.joinIntoString (utf8 ("、")), width)
            << "\x1b[K";
        err.flush();
        drawn = true;
    }

    void Reporter::started (const juce::String& path)
    {
        current.add (juce::File (path).getFileName());
        draw();
    }

    void Reporter::finished (const juce::String& path, Outcome outcome, const juce::String& error)
    {
        // Removes one entry even if two files in hand share a name, so the other stays listed
        // until it finishes too.
        current.remove (current.indexOf (juce::File (path).getFileName()));
        ++tally.done;
        tally.analysed += outcome == Outcome::analysed ? 1 : 0;
        tally.skipped += outcome == Outcome::skipped ? 1 : 0;
        tally.failed += outcome == Outcome::failed ? 1 : 0;
        tally.elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
        // The counts are updated first because finishedLine() prints them: the third of 16 files
        // to finish shows [3/16].
        clear();
        // On a terminal the progress line tells of the files that worked;
        // failures and skips stay above it as lines of their own.
        if (outcome == Outcome::failed && (terminal || quiet))
            err << "vorla-chord: " << printable (path) << utf8 ("：") << printable (error) << "\n";
        else if (! quiet && ! (terminal && outcome == Outcome::analysed))
            err << finishedLine (tally, outcome, path, error) << "\n";
        draw();
    }

    void Reporter::notice (const juce::String& text)
    {
        clear();
        err << "vorla-chord: " << printable (text) << "\n";
        draw();
    }

    void Reporter::record (const juce::String& line)
    {
        // After the first failed write outputError is set, so later records are dropped and the
        // failure is reported once.
        if (quiet || outputError.isNotEmpty())
            return;
        clear();
        // errno is cleared so that an old value is not taken for the cause, and the flush makes a
        // buffered write fail here and not later.
        errno = 0;
        out << line << "\n";
        out.flush();
        if (! out.good() || outputClosed)
        {
            // A standard output closed from the start counts as a failure even if the stream
            // reports success, and EBADF supplies the cause.
            const int cause = outputClosed ? EBADF : errno;
            outputError = utf8 ("无法写入标准输出：") + (cause != 0 ? CliErrors::system (cause) : utf8 ("写入失败"));
            err << "vorla-chord: " << outputError << "\n";
        }
        draw();
    }

    void Reporter::tick()
    {
        // Redraws between events so the elapsed time keeps moving during a long song.
        if (drawn || (terminal && ! current.isEmpty()))
            draw();
    }

    void Reporter::end()
    {
        clear();
        // Taken afresh so that the summary's duration and speed run up to this moment, not to the
        // last event.
        tally.elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
        if (! quiet)
            err << summary (tally) << "\n";
        err.flush();
    }
}
