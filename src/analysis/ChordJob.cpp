/*
 * Finds a song's chords and tempo from one reading of its audio. While the chord run reads the
 * file, a tap passes its mono samples to the beat collector, which afterwards works out the tempo
 * with the help of the chords found.
 */
#include "analysis/ChordJob.h"
#include "analysis/ChordAnalysis.h"
#include "analysis/SongBeats.h"

namespace ChordJob
{
    ChordDocument merge (const ChordDocument& previous, const ChordDocument& run, const TempoAnalysis::Result& tempo)
    {
        auto result = previous;
        result.source = run.source;
        result.duration = run.duration;
        result.chords = run.chords;
        if (run.warning.isNotEmpty())
            result.warning = run.warning;
        return withTempo (std::move (result), tempo);
    }

    ChordDocument withTempo (ChordDocument document, const TempoAnalysis::Result& tempo)
    {
        // These are updated even when the grid below is kept, so the detected tempo may differ
        // from the tempo map in use.
        document.detectedBpm = tempo.bpm;
        document.tempoStable = tempo.stable;
        document.tempoNote = tempo.note;
        if (! document.captured && ! document.gridEdited)
            document.tempo = tempo.grid;
        return document;
    }

    ChordDocument run (const ChordDocument& previous, std::atomic<float>& progress, const std::atomic<bool>& cancel,
                       const std::function<void (const juce::String&)>& post, const SongTaps::Source& source)
    {
        const juce::File file (previous.source);
        // One reading of the file feeds the chords, the beats and whoever
        // else listens (the window's waveform).
        SongBeats beats;
        // The mono tap refers to `beats`, which must therefore outlive the chord run; finish() has
        // to wait until that run has delivered its samples.
        SongTaps taps;
        taps.mono = [&beats] (const float* mono, int count) { beats.add (mono, count); };
        taps.source = source;
        const auto chords = ChordAnalysis::run (file, previous.bpm, progress, cancel, taps);

        progress = 0.97f;
        post (juce::String::fromUTF8 ("和弦分析完成，正在检测BPM…"));
        return merge (previous, chords, beats.finish (chords.chords));
    }
}
