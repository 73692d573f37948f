#pragma once

#include "analysis/SongTaps.h"
#include "document/ChordDocument.h"

#include <atomic>

namespace ChordAnalysis
{
// Listens to `file` with the chord recogniser and returns a new document
// holding its chords, with the spans the user should check flagged for
// review. Runs on the calling thread; `progress` goes from 0.02 to 1 and
// `cancel` is honoured before every frame and around the final stage.
// Throws std::runtime_error whose what() is the message for the user
// (UTF-8) when the file cannot be read, has an unsupported length, the
// recogniser cannot be set up, or the run was cancelled. `taps` get the
// song's samples as the run reads them.
ChordDocument run (const juce::File& file, double bpm, std::atomic<float>& progress, const std::atomic<bool>& cancel,
                   const SongTaps& taps = {});
}
