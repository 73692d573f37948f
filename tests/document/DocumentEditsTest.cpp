/*
 * Checks the edits a ChordDocument allows on its list of chord spans: edit, rename, split, merge,
 * remove and moving a border. Each edit returns whether it was accepted; the tests look at the
 * spans it changed and, through expectRefused, that a refusal changed nothing. Spans are addressed
 * by index in time order and may touch or leave gaps, but an edit may not make them overlap. Two
 * spans are joined when one ends exactly where the next starts, and this decides whether a
 * neighbour follows an edit or blocks it.
 */
#include "document/ChordDocument.h"

#include <gtest/gtest.h>

namespace
{
ChordSpan span (double start, double end, const char* label = "C")
{
    ChordSpan s;
    s.start = start;
    s.end = end;
    s.label = label;
    return s;
}

// Spans are stored in the order given, so list them by time. The default duration of 10 lies
// beyond the spans used here, which keeps the song end out of tests that are not about it.
ChordDocument documentOf (std::initializer_list<ChordSpan> spans, double duration = 10)
{
    ChordDocument doc;
    doc.duration = duration;
    for (auto& s : spans)
        doc.chords.add (s);
    return doc;
}

// Every refused edit must leave the whole document exactly as it was.
void expectRefused (const ChordDocument& before, const std::function<bool (ChordDocument&)>& edit, const char* what)
{
    // The edit runs on a copy, so one document can serve many refusals. Comparing the whole
    // document catches an edit that moves a neighbour first and only then finds that the times do
    // not fit.
    auto doc = before;
    EXPECT_FALSE (edit (doc)) << what;
    EXPECT_EQ (doc, before) << what;
}

TEST (DocumentEdits, EditChecksLabelTimesLengthAndSongEnd)
{
    // A single span has no neighbours, so only the label, the times and the song end at 3 can
    // refuse an edit.
    const auto doc = documentOf ({ span (0.5, 2) }, 3);

    struct Case { const char* label; double start; double end; bool ok; };
    // The limit needs a small tolerance: 2.03 - 2.0 comes out slightly under 0.03 in binary and
    // must still pass, while 29 ms must not. NaN makes every ordered comparison false, so a check
    // that only rejects "too small" or "too large" would let it through.
    const Case cases[] = {
        { "Am", 1.0, 1.03, true },    // exactly 30 ms
        { "Am", 2.0, 2.03, true },    // 30 ms that is not exact in binary
        { "Am", 1.0, 1.029, false },
        { "Am", 0.0, 3.0, true },     // end on the song end
        { "Am", 0.0, 3.0001, false },
        { "Am", -0.001, 1.0, false },
        { "Cmaj9", 1.0, 2.0, false },
        { "Am", std::nan (""), 1.0, false },
        { "Am", 0.0, std::numeric_limits<double>::infinity(), false },
        { "Am", 2.0, 1.0, false },
    };

    for (auto& c : cases)
    {
        auto copy = doc;
        EXPECT_EQ (copy.edit (0, c.label, c.start, c.end), c.ok) << c.start << ".." << c.end;

        if (c.ok)
        {
            // Accepted times are stored exactly as given, neither rounded nor snapped, hence the
            // exact comparison.
            EXPECT_EQ (copy.chords[0].start, c.start);
            EXPECT_EQ (copy.chords[0].end, c.end);
            EXPECT_EQ (copy.chords[0].label, juce::String ("Am"));
        }
        else
        {
            EXPECT_EQ (copy, doc);
        }
    }

    // A duration of 0 does not mean "no limit": even an edit inside the existing span is refused.
    auto silent = documentOf ({ span (0, 0.5) }, 0);
    expectRefused (silent, [] (ChordDocument& d) { return d.edit (0, "C", 0, 0.1); }, "duration 0");

    for (int index : { -1, 1 })
        expectRefused (doc, [index] (ChordDocument& d) { return d.edit (index, "C", 0, 1); }, "index");
}

TEST (DocumentEdits, EditDragsJoinedNeighboursAndGrowsOnlyIntoGaps)
{
    const auto joined = documentOf ({ span (0, 2, "A"), span (2, 4, "B"), span (4, 6, "C") });

    auto doc = joined;
    // The start moves from 2 to 1 and the end from 4 to 4.5. Both neighbours were joined, so A now
    // ends at 1 and C starts at 4.5, and both count as edited because their times changed.
    ASSERT_TRUE (doc.edit (1, "B", 1.0, 4.5));
    EXPECT_EQ (doc.chords[0].end, 1.0);
    EXPECT_TRUE (doc.chords[0].edited);
    EXPECT_EQ (doc.chords[2].start, 4.5);
    EXPECT_TRUE (doc.chords[2].edited);
    EXPECT_EQ (doc.chords[1].start, 1.0);
    EXPECT_EQ (doc.chords[1].end, 4.5);

    // Only the label changes: the joined neighbours keep their times and are not corrected.
    auto relabelled = joined;
    ASSERT_TRUE (relabelled.edit (1, "Bm", 2.0, 4.0));
    EXPECT_EQ (relabelled.chords[0], joined.chords[0]);
    EXPECT_EQ (relabelled.chords[2], joined.chords[2]);
    EXPECT_TRUE (relabelled.chords[1].edited);

    // A joined neighbour may shrink to 30 ms, not below.
    auto edge = joined;
    // A is left with [0, 0.03] and C with [5.97, 6], both exactly at the limit. Starting at 0.02
    // or ending at 5.98 would leave a neighbour only 20 ms.
    EXPECT_TRUE (edge.edit (1, "B", 0.03, 5.97));
    expectRefused (joined, [] (ChordDocument& d) { return d.edit (1, "B", 0.02, 4); }, "previous under 30 ms");
    expectRefused (joined, [] (ChordDocument& d) { return d.edit (1, "B", 2, 5.98); }, "next under 30 ms");

    // With gaps on both sides the neighbours stay put. B may grow up to 4.5, where it touches C,
    // but a start at 1.9 would overlap A and is refused instead of shortening it.
    const auto gapped = documentOf ({ span (0, 2, "A"), span (2.5, 4, "B"), span (4.5, 6, "C") });
    doc = gapped;
    ASSERT_TRUE (doc.edit (1, "B", 2.2, 4.5));
    EXPECT_EQ (doc.chords[0], gapped.chords[0]);
    EXPECT_EQ (doc.chords[2], gapped.chords[2]);
    expectRefused (gapped, [] (ChordDocument& d) { return d.edit (1, "B", 1.9, 4); }, "into previous");
    expectRefused (gapped, [] (ChordDocument& d) { return d.edit (1, "B", 2.5, 4.6); }, "into next");
}

TEST (DocumentEdits, RenameStoresTheCanonicalNameAndClearsReview)
{
    auto doc = documentOf ({ span (0, 2, "Am") });
    // getReference is needed to change the stored span, since operator[] of a juce::Array returns
    // a copy.
    doc.chords.getReference (0).review = true;
    doc.chords.getReference (0).likelihood = -3.5;

    // The label is parsed and its canonical name stored, so "C:maj" becomes "C". The likelihood
    // and the times survive a rename; only the review mark is cleared.
    ASSERT_TRUE (doc.rename (0, "C:maj"));
    EXPECT_EQ (doc.chords[0].label, juce::String ("C"));
    EXPECT_FALSE (doc.chords[0].review);
    EXPECT_TRUE (doc.chords[0].edited);
    EXPECT_EQ (doc.chords[0].likelihood, -3.5);
    EXPECT_EQ (doc.chords[0].end, 2.0);

    expectRefused (doc, [] (ChordDocument& d) { return d.rename (0, "Hm"); }, "unparsable");
    expectRefused (doc, [] (ChordDocument& d) { return d.rename (1, "C"); }, "index");
}

TEST (DocumentEdits, SplitCopiesTheSpanAndKeepsThirtyMillisecondsEachSide)
{
    auto original = span (1, 3, "Am7");
    original.likelihood = -2;
    original.review = true;
    // The span to split sits between two others, which shows that the pieces take its place in the
    // list: index 1 becomes 1 and 2.
    const auto doc = documentOf ({ span (0, 1), original, span (3, 4) });

    auto copy = doc;
    ASSERT_TRUE (copy.split (1, 2));
    ASSERT_EQ (copy.chords.size(), 4);

    auto first = copy.chords[1], second = copy.chords[2];
    EXPECT_EQ (first.start, 1.0);
    EXPECT_EQ (first.end, 2.0);
    EXPECT_EQ (second.start, 2.0);
    EXPECT_EQ (second.end, 3.0);

    for (auto& piece : { first, second })
    {
        EXPECT_EQ (piece.label, juce::String ("Am7"));
        EXPECT_EQ (piece.likelihood, -2.0);
        // Unlike a rename, a split leaves the review mark set, on both pieces.
        EXPECT_TRUE (piece.review);
        EXPECT_TRUE (piece.edited);
    }

    // The first two times leave a piece of 29 ms, the next two lie on the span's own borders and
    // would leave an empty piece, and 0.5 lies outside the span.
    for (double at : { 1.029, 2.971, 1.0, 3.0, 0.5, std::nan ("") })
        expectRefused (doc, [at] (ChordDocument& d) { return d.split (1, at); }, "split time");

    // 3.5 lies inside the last span, so only the index, one past the end, can be the reason for
    // refusal.
    expectRefused (doc, [] (ChordDocument& d) { return d.split (3, 3.5); }, "index");
}

// The 30 ms minimum is one rule: every edit that can make a piece exactly
// 30 ms long (even where 30 ms is not exact in binary) makes it, and none
// makes one of 29 ms.
TEST (DocumentEdits, ThirtyMillisecondsIsTheSameLimitForEveryEdit)
{
    // Joined spans A [2, 2.5] and B [2.5, 3]; the song is 10 s.
    const auto doc = documentOf ({ span (2, 2.5, "A"), span (2.5, 3, "B") });

    struct Case { const char* what; std::function<bool (ChordDocument&)> edit; bool ok; };
    // Both 2.03 - 2 and 3 - 2.97 come out just under 0.03 in binary, so the tolerance is exercised
    // on either side of a border. An edit with its own strict comparison would fail one of the
    // accepted rows.
    const Case cases[] = {
        { "split, first piece 30 ms",    [] (ChordDocument& d) { return d.split (0, 2.03); }, true },
        { "split, last piece 30 ms",     [] (ChordDocument& d) { return d.split (1, 2.97); }, true },
        { "split, first piece 29 ms",    [] (ChordDocument& d) { return d.split (0, 2.029); }, false },
        { "split, last piece 29 ms",     [] (ChordDocument& d) { return d.split (1, 2.971); }, false },
        { "edit to 30 ms",               [] (ChordDocument& d) { return d.edit (0, "A", 2, 2.03); }, true },
        { "edit to 29 ms",               [] (ChordDocument& d) { return d.edit (0, "A", 2, 2.029); }, false },
        { "edit leaves neighbour 30 ms", [] (ChordDocument& d) { return d.edit (1, "B", 2.03, 3); }, true },
        { "edit leaves neighbour 29 ms", [] (ChordDocument& d) { return d.edit (1, "B", 2.029, 3); }, false },
        { "border, A 30 ms",             [] (ChordDocument& d) { return d.moveBoundary (1, 2.03); }, true },
        { "border, B 30 ms",             [] (ChordDocument& d) { return d.moveBoundary (1, 2.97); }, true },
        { "border, A 29 ms",             [] (ChordDocument& d) { return d.moveBoundary (1, 2.029); }, false },
        { "border, B 29 ms",             [] (ChordDocument& d) { return d.moveBoundary (1, 2.971); }, false },
    };

    for (const auto& c : cases)
    {
        if (! c.ok)
        {
            expectRefused (doc, c.edit, c.what);
            continue;
        }
        auto copy = doc;
        ASSERT_TRUE (c.edit (copy)) << c.what;
        // Every span is measured, not just the edited one, since a neighbour may have been
        // shortened. The 1e-9 covers binary rounding and is far too small to hide a 29 ms piece.
        for (const auto& piece : copy.chords)
            EXPECT_GE (piece.end - piece.start, ChordDocument::minimumSpan - 1.0e-9) << c.what;
    }

    // A span of 60 ms splits in two halves of 30 ms.
    auto sixty = documentOf ({ span (2, 2.06) });
    EXPECT_TRUE (sixty.split (0, 2.03));
}

TEST (DocumentEdits, MergeNextRemoveAndMoveBoundary)
{
    auto first = span (0, 2, "A");
    first.likelihood = -1;
    const auto doc = documentOf ({ first, span (2.5, 4, "B"), span (4, 6, "C") });

    auto merged = doc;
    // A takes over the end of B, so the gap from 2 to 2.5 becomes part of it: [0, 2] and [2.5, 4]
    // give [0, 4]. Label and likelihood come from the first span; those of B are lost.
    ASSERT_TRUE (merged.mergeNext (0));
    ASSERT_EQ (merged.chords.size(), 2);
    EXPECT_EQ (merged.chords[0].end, 4.0);
    EXPECT_EQ (merged.chords[0].label, juce::String ("A"));
    EXPECT_EQ (merged.chords[0].likelihood, -1.0);
    EXPECT_TRUE (merged.chords[0].edited);
    expectRefused (doc, [] (ChordDocument& d) { return d.mergeNext (2); }, "merge last");
    expectRefused (ChordDocument(), [] (ChordDocument& d) { return d.mergeNext (0); }, "merge empty");

    auto moved = doc;
    // The index names the span after the border: the call sets the end of span 0 and the start of
    // span 1 to the same time.
    ASSERT_TRUE (moved.moveBoundary (1, 2.2)); // closes the gap
    EXPECT_EQ (moved.chords[0].end, 2.2);
    EXPECT_EQ (moved.chords[1].start, 2.2);
    EXPECT_TRUE (moved.chords[0].edited && moved.chords[1].edited);

    // Index 0 has no span before it and index 3 none after it; 0.02 and 3.98 would leave A or B
    // only 20 ms. The captures are written index = index because a lambda could not capture
    // structured bindings directly before C++20.
    for (auto [index, at] : std::vector<std::pair<int, double>> { { 0, 1 }, { 3, 5 }, { 1, 0.02 }, { 1, 3.98 }, { 1, std::nan ("") } })
        expectRefused (doc, [index = index, at = at] (ChordDocument& d) { return d.moveBoundary (index, at); }, "move");

    auto edge = doc;
    // The second move starts from the result of the first, so the border travels from one limit to
    // the other.
    EXPECT_TRUE (edge.moveBoundary (1, 0.03));
    EXPECT_TRUE (edge.moveBoundary (1, 3.97));

    expectRefused (doc, [] (ChordDocument& d) { return d.remove (3); }, "remove index");
}

TEST (DocumentEdits, RemovingTheMiddleLeavesAGapTheFirstMayGrowInto)
{
    auto doc = documentOf ({ span (0, 2, "A"), span (2, 4, "B"), span (4, 6, "C") });

    // Removal closes up the indices but not the times: the old third span is now chords[1] and
    // still starts at 4.
    ASSERT_TRUE (doc.remove (1));
    ASSERT_EQ (doc.chords.size(), 2);
    EXPECT_EQ (doc.chords[0].end, 2.0);
    EXPECT_EQ (doc.chords[1].start, 4.0);

    // An end at 4.1 would overlap the next span, while 4.0 only touches it and is accepted.
    EXPECT_FALSE (doc.edit (0, "A", 0, 4.1));
    ASSERT_TRUE (doc.edit (0, "A", 0, 4.0));
    EXPECT_EQ (doc.chords[1].start, 4.0);
    EXPECT_FALSE (doc.chords[1].edited); // the new border touches it but was not joined before
}
} // namespace
