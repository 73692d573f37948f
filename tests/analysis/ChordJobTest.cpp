#include "analysis/ChordJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

// Re-analysing a song replaces what the run produces and keeps everything
// else of the document. Checked over the document's whole tuple of fields, so
// a field added to the document later is checked without this test knowing
// its name.
namespace
{
    // A value different from the one given, for every type a document holds.
    // A new field of a new type stops this test from compiling until it is
    // given one here.
    void change (int& v, int k)                         { v += k; }
    void change (bool& v, int k)                        { v = k % 2 == 1; }
    void change (double& v, int k)                      { v += 0.25 * k; }
    void change (juce::String& v, int k)                { v << "~" << k; }
    void change (juce::Array<LyricLine>& v, int k)      { v.add ({ (double) k, "line " + juce::String (k) }); }
    void change (juce::Array<ChordSpan>& v, int k)      { v.add ({ (double) k, k + 1.0, "Am", 0.0, true, false }); }
    void change (juce::Array<TempoPoint>& v, int k)     { v.add ({ (double) k, 2.0 * k, 90.0 + k }); }

    void changeEvery (ChordDocument& d, int k)
    {
        std::apply ([k] (auto&... field) { (change (field, k), ...); }, d.fields());
    }

    // Address of each field of the tuple, in tuple order.
    std::vector<const void*> addresses (const ChordDocument& d)
    {
        return std::apply ([] (const auto&... field) { return std::vector<const void*> { &field... }; }, d.fields());
    }

    template <size_t... I>
    std::vector<std::pair<bool, bool>> compare (const ChordDocument& merged, const ChordDocument& previous,
                                                const ChordDocument& produced, std::index_sequence<I...>)
    {
        const auto a = merged.fields(), p = previous.fields(), r = produced.fields();
        return { { std::get<I> (a) == std::get<I> (p), std::get<I> (a) == std::get<I> (r) }... };
    }
}

// The document's tuple names every member: laid out in order, the fields it
// lists fill the whole struct but for alignment padding. A member left out of
// the tuple (and so out of equality and of the check below) leaves a hole.
TEST (ChordDocumentFields, TheTupleAddsUpToTheWholeDocument)
{
    ChordDocument d;
    const auto base = reinterpret_cast<std::uintptr_t> (&d);
    std::vector<std::pair<size_t, size_t>> ranges;   // offset, size
    std::apply ([&] (const auto&... field)
    {
        (ranges.push_back ({ reinterpret_cast<std::uintptr_t> (&field) - base, sizeof (field) }), ...);
    }, d.fields());
    std::sort (ranges.begin(), ranges.end());

    size_t end = 0;
    for (const auto& [offset, size] : ranges)
    {
        EXPECT_GE (offset, end) << "fields overlap";
        EXPECT_LT (offset - end, alignof (std::max_align_t)) << "a member at offset " << end << " is not in fields()";
        end = offset + size;
    }
    EXPECT_LT (sizeof (ChordDocument) - end, alignof (ChordDocument)) << "a member at the end is not in fields()";
}

TEST (ChordJob, MergeTakesWhatTheRunProducesAndKeepsEveryOtherField)
{
    ChordDocument previous, run;
    changeEvery (previous, 1);
    changeEvery (run, 2);
    TempoAnalysis::Result tempo { 97.5, true, "tempo note" };

    const auto merged = ChordJob::merge (previous, run, tempo);
    const auto fields = compare (merged, previous, run,
                                 std::make_index_sequence<std::tuple_size_v<decltype (merged.fields())>>());

    // What the run produces, found by address in the tuple.
    const auto at = addresses (merged);
    const auto index = [&] (const void* field) { return (size_t) (std::find (at.begin(), at.end(), field) - at.begin()); };
    const std::set<size_t> fromRun { index (&merged.source), index (&merged.duration), index (&merged.chords),
                                     index (&merged.warning) };
    const std::set<size_t> fromTempo { index (&merged.detectedBpm), index (&merged.tempoStable), index (&merged.tempoNote) };

    size_t kept = 0;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const auto [sameAsPrevious, sameAsRun] = fields[i];
        if (fromRun.count (i) != 0)
            EXPECT_TRUE (sameAsRun && ! sameAsPrevious) << "field " << i << " is the run's";
        else if (fromTempo.count (i) == 0)
        {
            EXPECT_TRUE (sameAsPrevious && ! sameAsRun) << "field " << i << " must survive re-analysis";
            ++kept;
        }
    }
    EXPECT_EQ (merged.detectedBpm, 97.5);
    EXPECT_TRUE (merged.tempoStable);
    EXPECT_EQ (merged.tempoNote, "tempo note");
    // Every field is accounted for: the run's, the tempo's, or kept.
    EXPECT_EQ (fromRun.size() + fromTempo.size() + kept, fields.size());
    EXPECT_GE (kept, 12u) << "lyrics, capo, transposition, key, title, tempo map... are the user's";

    // A reading without a warning leaves the song's own warning in place.
    run.warning.clear();
    EXPECT_EQ (ChordJob::merge (previous, run, tempo).warning, previous.warning);
}

// A new reading brings a new beat grid; a capture's tempo map and a grid the
// user corrected are theirs and stay.
TEST (ChordJob, ANewGridReplacesTheOldOneUnlessItIsACaptureOrTheUsers)
{
    ChordDocument previous, run;
    previous.tempo.add ({ 1.0, 0.0, 100.0, 1 });
    previous.tempo.add ({ 1.6, 1.0, 100.0, 2 });
    TempoAnalysis::Result tempo { 120.0, true, "note" };
    tempo.grid.add ({ 0.5, 0.0, 120.0, 1 });
    tempo.grid.add ({ 1.0, 1.0, 120.0, 2 });

    struct Case { bool captured, edited, replaced; };
    for (auto c : { Case { false, false, true }, Case { true, false, false }, Case { false, true, false } })
    {
        previous.captured = c.captured;
        previous.gridEdited = c.edited;
        const auto merged = ChordJob::merge (previous, run, tempo);
        EXPECT_EQ (merged.tempo, c.replaced ? tempo.grid : previous.tempo) << c.captured << c.edited;
        EXPECT_EQ (merged.detectedBpm, 120.0);
    }

    // A reading that finds no steady beat leaves no grid behind.
    previous.captured = previous.gridEdited = false;
    EXPECT_TRUE (ChordJob::merge (previous, run, TempoAnalysis::Result { 0.0, false, "none" }).tempo.isEmpty());
}
