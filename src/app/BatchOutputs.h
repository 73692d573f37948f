#pragma once

#include "app/BatchInputs.h"

#include <cstdint>
#include <vector>

// Where each song's outputs go, which inputs would write the same outputs,
// and which outputs are already up to date.
namespace BatchOutputs
{
    enum Kind { analysis, midi, pdf, lab, chordpro, json, kindCount };

    // ".vchord", ".mid", ".pdf", ".lab", ".cho", ".json".
    const char* extension (Kind kind);

    struct Target
    {
        juce::File folder;          // where the outputs go
        juce::String stem;          // the input's name without its extension
        int sameAs = -1;            // index of an earlier input with the same outputs, or -1

        juce::File file (Kind kind) const;
    };

    // Next to each input, or under `outFolder` mirroring the input's folder
    // relative to the folder argument it was found in. An input whose outputs
    // an earlier one already claims gets `sameAs`; inputs with a problem claim nothing.
    std::vector<Target> plan (const std::vector<BatchInputs::Input>& inputs, const juce::File& outFolder);

    // A file's modification time in nanoseconds, or nothing.
    struct Stamp
    {
        bool exists = false;
        std::int64_t modified = 0;
    };
    Stamp stamp (const juce::File& file);

    // Which of the wanted outputs to (re)write: the missing ones, those older
    // than the input, or all of them with `force`. All false: skip the song.
    std::vector<bool> toWrite (std::int64_t inputModified, const std::vector<Stamp>& outputs, bool force);
}
