#include "analysis/ChordJob.h"
#include "analysis/ChordAnalysis.h"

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
        result.detectedBpm = tempo.bpm;
        result.tempoStable = tempo.stable;
        result.tempoNote = tempo.note;
        return result;
    }

    ChordDocument run (const ChordDocument& previous, std::atomic<float>& progress, const std::atomic<bool>& cancel,
                       const std::function<void (const juce::String&)>& post, const SongTaps::Source& source)
    {
        const juce::File file (previous.source);
        SongTaps taps;
        taps.source = source;
        const auto chords = ChordAnalysis::run (file, previous.bpm, progress, cancel, taps);

        progress = 0.97f;
        post (juce::String::fromUTF8 ("和弦分析完成，正在检测BPM…"));
        const auto tempo = TempoAnalysis::run (file, cancel, nullptr);
        return merge (previous, chords, tempo);
    }
}
