#pragma once

#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/CliOutputs.h"
#include "cli/CliScratch.h"

#include <mutex>
#include <set>
#include <string>

// One song of the command line: the app's chord job on it, then every
// output asked for, written all together or not at all.
namespace CliJob
{
    enum class Status { analysed, skipped, failed };

    struct Result
    {
        Status status = Status::failed;
        juce::String error;          // why it failed: the system's or the app's words
        juce::String notice;         // a warning that did not stop it (a lyric file not read)
        juce::String record;         // the line for standard output: file, spans, review, BPM, key
        double audioSeconds = 0;     // the song's length, when it was analysed

        // What the run's index says of the song: read from the analysis when
        // it was made now, from the analysis file when it was up to date.
        double duration = -1;        // seconds; negative when unknown
        juce::String key;
        double tempo = 0;            // detected BPM; 0 when none
        int chords = -1;             // spans with a chord; negative when unknown
        std::vector<std::string> outputs;   // the song's output files, analysed or skipped
    };

    // Shared by the jobs running at once: the chart's PDF back end is not
    // made for several threads; the run's private folder; the folders
    // already rid of what killed runs left.
    struct Shared
    {
        std::mutex chart;
        CliScratch scratch;

        // Removes the temporary files that killed runs left in `folder`,
        // before this run writes there. Once a folder is enough: what a run
        // killed later leaves is for the run after this one.
        void sweepOnce (const std::string& folder);

    private:
        std::mutex sweeping;
        std::set<std::string> swept;
    };

    Result run (const CliInputs::Input& input, const CliOutputs::Target& target,
                const CliOptions::Options& options, Shared& shared);

    // The outputs the options ask for, the analysis file first.
    std::vector<CliOutputs::Kind> wantedKinds (const CliOptions::Options& options);
}
