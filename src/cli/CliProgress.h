#pragma once

#include <juce_core/juce_core.h>

// What the command line tells the user while it works and at the end.
// The texts are pure functions; the terminal handling is in Reporter.
namespace CliProgress
{
    struct Tally
    {
        int total = 0;
        int done = 0;            // finished, whatever the outcome
        int analysed = 0;
        int failed = 0;
        int skipped = 0;
        double audioSeconds = 0; // of the analysed songs
        double elapsed = 0;      // wall-clock seconds since the start
    };

    // "1:05", "12:00", "1:02:03".
    juce::String clock (double seconds);

    // Columns a terminal gives the text: two for East Asian wide characters.
    int columns (const juce::String& text);

    // The text cut to at most `width` columns, with "…" where it was cut.
    juce::String fit (const juce::String& text, int width);

    // The in-place line: files done / total, the current files, elapsed time
    // and an estimate of the time left (from the pace of the finished files).
    juce::String progressLine (const Tally& tally, const juce::String& current, int width);

    enum class Outcome { analysed, skipped, failed };

    // One plain line per finished file: "[3/16] 完成 PATH", "[4/16] 跳过 PATH（why,
    // by default that its outputs are up to date）", "[5/16] 失败 PATH：why".
    juce::String finishedLine (const Tally& tally, Outcome outcome, const juce::String& path, const juce::String& error);

    // Files analysed, failed, skipped, the audio time and the speed as a
    // multiple of real time.
    juce::String summary (const Tally& tally);

    // Writes to the standard streams: on a terminal one progress line on
    // standard error redrawn in place (cleared around any other output);
    // otherwise plain lines without control characters. Quiet: errors only.
    class Reporter
    {
    public:
        Reporter (std::ostream& out, std::ostream& err, bool terminal, int width, bool quiet);

        void started (const juce::String& path);
        void finished (const juce::String& path, Outcome outcome, const juce::String& error);
        void notice (const juce::String& text);       // a warning, shown even when quiet
        void record (const juce::String& line);       // a result line on standard output
        void tick();
        void end();

        Tally tally;
        juce::String outputError;   // set when standard output could not be written
        bool outputClosed = false;  // the process started with standard output closed

    private:
        void clear();
        void draw();

        std::ostream& out;
        std::ostream& err;
        bool terminal, quiet;
        int width;
        bool drawn = false;
        juce::StringArray current;
        double startMs;
    };
}
