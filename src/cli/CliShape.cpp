/*
 * Looks up how one chord is played on an instrument and prints the result as a line of text. The
 * trimmed name passes through three gates in turn: the no-chord mark, the chord parser and the
 * shape search. Failing one writes a message to the error stream and sets the exit status.
 */
#include "cli/CliShape.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"

#include <ostream>

namespace CliShape
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        juce::String instrumentName (Instrument instrument)
        {
            switch (instrument)
            {
                case Instrument::ukulele: return utf8 ("尤克里里");
                case Instrument::piano:   return utf8 ("钢琴");
                case Instrument::guitar:  break;
            }
            return utf8 ("吉他");
        }
    }

    int run (const CliOptions::Options& options, std::ostream& out, std::ostream& err)
    {
        const auto chord = options.shape.trim();
        if (chord == "N")
        {
            err << "vorla-chord: " << utf8 ("“N”表示无和弦，没有指型") << "\n";
            return 2;
        }
        // A negative root is how a failed parse shows itself here.
        if (ChordSymbol::parse (chord).root < 0)
        {
            err << "vorla-chord: " << utf8 ("无法识别的和弦：") << chord << utf8 ("（例如 C、Am7、G/B、F#m7b5）") << "\n";
            return 2;
        }

        // With a capo the chord named is the one that sounds; the hand plays
        // the shape that many semitones lower, counted from the capo. A piano
        // has no capo.
        const bool capoApplies = options.instrument != Instrument::piano && options.capo > 0;
        // With capo 2 on a guitar, a sounding D is looked up as the C shape, two semitones lower.
        // Messages still name the chord as the user typed it.
        const auto played = capoApplies ? Harmony::shifted (chord, -options.capo) : chord;
        const auto shape = ChordShapes::shape (played, options.instrument);
        if (! shape.found())
        {
            err << "vorla-chord: " << chord;
            if (capoApplies)
                err << utf8 ("（变调夹 ") << options.capo << utf8 (" 品，指型 ") << played << utf8 ("）");
            else
                err << " ";
            err << utf8 ("在") << instrumentName (options.instrument) << utf8 ("上没有可用的指型") << "\n";
            return 1;
        }

        out << shape.text() << "\n";
        out.flush();
        // The stream is flushed first, so a write that fails late, as on a full disk, still turns
        // into status 1.
        return out.good() ? 0 : 1;
    }
}
