#pragma once

#include "analysis/SongTaps.h"
#include "analysis/Tempo.h"
#include "document/ChordDocument.h"

#include <atomic>
#include <functional>

// Analysing a song that already has a document: the chord run on its audio,
// then its tempo, merged into what the user had. Runs on the calling thread;
// the window's engine runs it on its job thread, the command line on its
// workers. Throws std::runtime_error with the user's message (UTF-8) when the
// audio cannot be read or `cancel` is set.
namespace ChordJob
{
    // `previous.source` is the audio; its chords are replaced, everything
    // else the user set or the document carries is kept. `progress` goes from
    // 0.02 to 0.97 during the chord run; `post` receives the message for the
    // tempo stage; `source`, when given, sees the file's samples as the
    // chord run reads them (the window's waveform is drawn from them).
    ChordDocument run (const ChordDocument& previous, std::atomic<float>& progress, const std::atomic<bool>& cancel,
                       const std::function<void (const juce::String&)>& post, const SongTaps::Source& source = {});

    // The previous document with what a run produces put in: the source as
    // read, the duration and the chords; the tempo found (see withTempo); a
    // warning when this reading of the file has one (otherwise the song keeps
    // the one it had). Every other field comes from `previous`, so a field
    // added to the document later survives re-analysis without being listed
    // here.
    ChordDocument merge (const ChordDocument& previous, const ChordDocument& run, const TempoAnalysis::Result& tempo);

    // The document with a tempo estimate put in: the detected tempo, its
    // stability and note, and the beat grid, unless the tempo map is a
    // capture's own or a grid the user corrected (those stay).
    ChordDocument withTempo (ChordDocument document, const TempoAnalysis::Result& tempo);
}
