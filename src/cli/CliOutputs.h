#pragma once

#include "cli/CliInputs.h"

#include <cstdint>
#include <vector>

// Where each song's outputs go, which inputs would write the same outputs,
// and which outputs are already up to date.
namespace CliOutputs
{
    enum Kind { analysis, midi, pdf, lab, chordpro, json, beats, kindCount };

    // ".vchord", ".mid", ".pdf", ".lab", ".cho", ".json", ".beats".
    const char* extension (Kind kind);

    struct Target
    {
        std::string folder;         // where the outputs go, as bytes
        std::string stem;           // the input's name without its extension, byte for byte
        int sameAs = -1;            // index of an earlier input with the same outputs, or -1

        std::string name (Kind kind) const;   // stem + extension
        std::string path (Kind kind) const;   // folder / name
    };

    // Next to each input, or under `outFolder` mirroring the input's folder
    // relative to the folder argument it was found in. An input whose outputs
    // an earlier one already claims gets `sameAs`; inputs with a problem, and
    // second names of a file already in the list, claim nothing.
    std::vector<Target> plan (const std::vector<CliInputs::Input>& inputs, const juce::File& outFolder);

    // A file's modification time in nanoseconds, or nothing.
    struct Stamp
    {
        bool exists = false;
        std::int64_t modified = 0;
    };
    Stamp stamp (const std::string& path);

    // What an output's bytes depend on besides the song: the options it is
    // made with, as the analysis file records them ("transpose=2 capo=0",
    // then " simplify" and, for the PDF, " diagrams=guitar" when asked for;
    // a record without them was made without them). The .lab and MIDI files
    // are at sounding pitch, so a capo does not count; the beats depend on
    // none of these, and the analysis file keeps the full chords.
    juce::String madeWith (Kind kind, int transpose, int capo, bool simplify = false, const char* diagrams = nullptr);

    // Which of the wanted outputs to (re)write: the missing ones, those older
    // than the input, those made with other options than `sameOptions` says
    // they would be now, or all of them with `force`. All false: skip the song.
    std::vector<bool> toWrite (std::int64_t inputModified, const std::vector<Stamp>& outputs,
                               const std::vector<bool>& sameOptions, bool force);
}
