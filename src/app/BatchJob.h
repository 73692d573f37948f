#pragma once

#include "app/BatchInputs.h"
#include "app/BatchOptions.h"
#include "app/BatchOutputs.h"
#include "app/BatchScratch.h"

#include <mutex>

// One song of the headless command: the app's chord job on it, then every
// output asked for, written all together or not at all.
namespace BatchJob
{
    enum class Status { analysed, skipped, failed };

    struct Result
    {
        Status status = Status::failed;
        juce::String error;          // why it failed: the system's or the app's words
        juce::String notice;         // a warning that did not stop it (a lyric file not read)
        juce::String record;         // the line for standard output: file, spans, review, BPM, key
        double audioSeconds = 0;     // the song's length, when it was analysed
    };

    // Shared by the jobs running at once: the chart's PDF back end is not
    // made for several threads; the run's private folder.
    struct Shared
    {
        std::mutex chart;
        BatchScratch scratch;
    };

    Result run (const BatchInputs::Input& input, const BatchOutputs::Target& target,
                const BatchOptions::Options& options, Shared& shared);

    // The outputs the options ask for, the analysis file first.
    std::vector<BatchOutputs::Kind> wantedKinds (const BatchOptions::Options& options);
}
