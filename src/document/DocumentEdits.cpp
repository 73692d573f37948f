/*
 * Changes the chord list one operation at a time: relabel, reshape, split, merge, delete or move a
 * shared border. Each operation does its checks before its first write, so a false return leaves
 * the list as it was. Neighbours are found by index, so the list has to stay in time order, and no
 * operation here reorders it.
 */
#include "document/ChordDocument.h"
#include "document/ChordSymbol.h"

#include <cmath>

namespace
{
// Times typed as decimals are not exact in binary (2.03 - 2.00 is a hair under
// 0.03), so the 30 ms limit is compared with a nanosecond of slack: "exactly
// 30 ms" then means the same thing whatever the numbers are.
constexpr double slack = 1.0e-9;

bool joined (double earlierEnd, double laterStart)
{
    return std::abs (earlierEnd - laterStart) < ChordDocument::joinTolerance;
}
} // namespace

bool ChordDocument::rename (int index, const juce::String& label)
{
    const auto symbol = ChordSymbol::parse (label);

    if (! juce::isPositiveAndBelow (index, chords.size()) || ! symbol.valid)
        return false;

    auto& span = chords.getReference (index);
    // Stores the parsed symbol's own spelling, so the stored label can differ from the typed one.
    span.label = symbol.name();
    span.review = false;
    span.edited = true;
    return true;
}

bool ChordDocument::edit (int index, const juce::String& label, double start, double end)
{
    if (! juce::isPositiveAndBelow (index, chords.size()) || ! ChordSymbol::parse (label).valid)
        return false;

    if (! std::isfinite (start) || ! std::isfinite (end) || start < 0 || end > duration)
        return false;

    if (end - start < minimumSpan - slack)
        return false;

    // The copy and both joined tests must come before any write, because the steps below move the
    // very borders they compare.
    const auto old = chords[index];
    const bool hasPrevious = index > 0;
    const bool hasNext = index + 1 < chords.size();
    const bool joinedBefore = hasPrevious && joined (chords[index - 1].end, old.start);
    const bool joinedAfter = hasNext && joined (old.end, chords[index + 1].start);

    if (hasPrevious)
    {
        auto& previous = chords.getReference (index - 1);
        // With a joined previous span of 1.00 to 2.00, start may go down to 1.03, leaving it 30
        // ms; with a gap between them, start stops at 2.00.
        const double lowest = joinedBefore ? previous.start + minimumSpan - slack : previous.end;

        if (start < lowest)
            return false;
    }

    if (hasNext)
    {
        auto& next = chords.getReference (index + 1);
        const double highest = joinedAfter ? next.end - minimumSpan + slack : next.start;

        if (end > highest)
            return false;
    }

    // A joined neighbour follows the border; it counts as corrected only
    // when the border really moved, not when just the label changed.
    if (joinedBefore)
    {
        auto& previous = chords.getReference (index - 1);
        if (previous.end != start)
            previous.edited = true;
        previous.end = start;
    }

    if (joinedAfter)
    {
        auto& next = chords.getReference (index + 1);
        if (next.start != end)
            next.edited = true;
        next.start = end;
    }

    auto& span = chords.getReference (index);
    span.start = start;
    span.end = end;
    // Cannot fail here, since index and label passed the same checks at the top; it also clears
    // the review mark.
    return rename (index, label);
}

bool ChordDocument::split (int index, double time)
{
    if (! juce::isPositiveAndBelow (index, chords.size()) || ! std::isfinite (time))
        return false;

    // The copy keeps the old end, which the first piece loses below. Cutting 1.00 to 2.00 at 1.50
    // gives two spans with the same label.
    const auto original = chords[index];

    // Each piece keeps at least 30 ms, exactly 30 included, as edit and
    // moveBoundary allow.
    if (time < original.start + minimumSpan - slack || time > original.end - minimumSpan + slack)
        return false;

    auto& first = chords.getReference (index);
    first.end = time;
    first.edited = true;

    auto second = original;
    second.start = time;
    second.edited = true;
    // Inserting can move the array's storage, so the first piece is finished through its reference
    // before this.
    chords.insert (index + 1, second);
    return true;
}

bool ChordDocument::mergeNext (int index)
{
    if (index < 0 || index + 1 >= chords.size())
        return false;

    auto& span = chords.getReference (index);
    // The first span's label wins and any gap is swallowed: C 1 to 2 and G 3 to 4 become C 1 to 4.
    span.end = chords[index + 1].end;
    span.edited = true;
    chords.remove (index + 1);
    return true;
}

bool ChordDocument::remove (int index)
{
    if (! juce::isPositiveAndBelow (index, chords.size()))
        return false;

    chords.remove (index);
    return true;
}

bool ChordDocument::moveBoundary (int index, double time)
{
    // The index names the span right of the border, so 0 has no border to move.
    if (index < 1 || index >= chords.size() || ! std::isfinite (time))
        return false;

    auto& previous = chords.getReference (index - 1);
    auto& span = chords.getReference (index);

    if (time < previous.start + minimumSpan - slack || time > span.end - minimumSpan + slack)
        return false;

    previous.end = time;
    previous.edited = true;
    span.start = time;
    span.edited = true;
    return true;
}
