#pragma once

#include "document/ChordShape.h"

#include "cli/CliShard.h"

#include <juce_core/juce_core.h>

// The command line's arguments: what to analyse, where the outputs go and
// which ones, and how the run behaves. Parsing is pure; it never touches the
// file system.
namespace CliOptions
{
    struct Options
    {
        juce::Array<juce::File> files;   // files and folders, in the order given
        juce::File outFolder;            // none: next to each input
        bool midi = false;
        bool pdf = false;
        bool lab = false;
        bool chordpro = false;
        bool json = false;
        bool beats = false;
        bool force = false;              // replace outputs even when they are newer than the input
        bool quiet = false;              // errors only
        bool help = false;
        int jobs = 0;                    // 0: one per core
        int transpose = 0;               // semitones, -24..24
        int capo = 0;                    // fret, 0..12
        bool simplify = false;           // every output that names chords reads them simplified; the analysis file stays whole
        bool diagrams = false;           // the PDF opens with chord diagrams for `diagramInstrument`
        Instrument diagramInstrument = Instrument::guitar;
        bool shapeWanted = false;        // --shape: print one chord's shape instead of analysing
        juce::String shape;              // the chord, as given
        Instrument instrument = Instrument::guitar;   // for --shape
        juce::File manifest;             // --files-from: one input path per entry
        bool manifestFromInput = false;  // --files-from -: the manifest comes on standard input
        bool nulSeparated = false;       // --null: the manifest's entries end with NUL bytes
        bool sharded = false;            // --shard K/N: only this machine's part of the inputs
        CliShard::Shard shard;
        juce::File index;                // --index: one JSON line per input, written at the end
        juce::String error;              // a usage error naming the bad argument; empty when fine
    };

    // True when any of the command's options appears before "--" (args[0] is the program).
    bool wanted (const juce::StringArray& args);

    // Options in any order; paths taken literally, relative ones against
    // `workingDirectory`. "--" ends the options. A flag that needs a value and
    // gets none, or gets another flag, is a usage error. `--shape` takes
    // only `--instrument` and `--capo` beside it; `--diagrams` needs `--pdf`.
    Options parse (const juce::StringArray& args, const juce::File& workingDirectory);

    // The help text: every flag on one line, and examples.
    juce::String usage();

    // The number of analyses run at once: the --jobs value, or the cores.
    int jobsToRun (const Options& options, int cores);
}
