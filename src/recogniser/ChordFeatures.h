#pragma once

#include <vamp-hostsdk/Plugin.h>

#include <string>
#include <vector>

namespace Recogniser
{
// Output numbers of the chord recogniser.
enum ChordOutput
{
    simpleChordOutput = 0,
    chordNotesOutput = 1,
    harmonicChangeOutput = 2,
    logLikelihoodOutput = 3
};

// The features of all four outputs for a decoded chord path: a label at
// every change plus a closing "N", the notes of every chord with its length,
// the change value and the log-likelihood of every frame. delta and scale
// are the decoder's normalised scores and normalisers.
Vamp::Plugin::FeatureSet chordFeatures (const std::vector<int>& path,
                                        const std::vector<double>& delta,
                                        const std::vector<double>& scale,
                                        const std::vector<Vamp::RealTime>& timestamps,
                                        const std::vector<std::string>& labels,
                                        const std::vector<std::vector<int>>& noteLists);
} // namespace Recogniser
