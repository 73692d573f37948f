/*
 * Keeps two positions on one axis of input samples: inputEnd, where fed and fedSilence add runs,
 * and outputInput, which taken moves along behind it. songAt turns an output sample into an input
 * index and positionOf looks that up in the ring, changing nothing. restart has to come first, as
 * it empties the ring and sets both positions to the same index.
 */
#include "engine/StretchClock.h"

#include <algorithm>

void StretchClock::restart (double firstInput, double song)
{
    first = 0;
    size = 0;
    inputEnd = firstInput;
    outputInput = firstInput;
    before = song;
}

void StretchClock::fed (std::int64_t songSample, int count)
{
    if (count <= 0)
        return;
    if (size > 0)
    {
        auto& last = runs[(size_t) ((first + size - 1) % capacity)];
        // Samples that carry straight on lengthen the last run, so only jumps use up a slot: a run
        // at song 1000 with 512 samples grows when 1512 is fed.
        if (! last.still && last.song + last.count == (double) songSample)
        {
            last.count += count;
            inputEnd += count;
            return;
        }
    }
    append (Run { inputEnd, (double) songSample, count, false });
}

void StretchClock::append (const Run& run)
{
    if (size == capacity)
    {
        // Runs long behind the output are no longer asked about; the oldest
        // goes, and what came before it is where it started.
        before = runs[(size_t) first].song;
        first = (first + 1) % capacity;
        --size;
    }
    runs[(size_t) ((first + size) % capacity)] = run;
    ++size;
    inputEnd += run.count;
}

void StretchClock::fedSilence (int count)
{
    if (count <= 0)
        return;
    double at = before;
    if (size > 0)
    {
        const auto& last = runs[(size_t) ((first + size - 1) % capacity)];
        at = last.still ? last.song : last.song + last.count;
        if (last.still)
        {
            runs[(size_t) ((first + size - 1) % capacity)].count += count;
            inputEnd += count;
            return;
        }
    }
    append (Run { inputEnd, at, count, true });
}

double StretchClock::positionOf (double input) const
{
    double at = before;
    for (int i = 0; i < size; ++i)
    {
        const auto& run = runs[(size_t) ((first + i) % capacity)];
        // Runs follow each other without gaps on the input axis, so this is true only for input
        // ahead of the oldest run.
        if (input < run.input)
            return at;
        if (input < run.input + run.count)
            return run.still ? run.song : run.song + (input - run.input);
        at = run.still ? run.song : run.song + run.count;
    }
    return at;
}

double StretchClock::songAt (double k, double speed) const
{
    return positionOf (outputInput + k * speed);
}

void StretchClock::taken (int frames, double speed)
{
    // At speed 1.5, 256 frames use up 384 input samples.
    outputInput += frames * speed;

    // Runs wholly behind the output are done with.
    while (size > 1)
    {
        // The newest run stays even when used up, so that fed can still lengthen it.
        const auto& run = runs[(size_t) first];
        if (run.input + run.count > outputInput)
            break;
        before = run.still ? run.song : run.song + run.count;
        first = (first + 1) % capacity;
        --size;
    }
}
