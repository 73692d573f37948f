/*
 * Turns a host position in quarter notes into seconds of a captured song, through a tempo map held
 * in a fixed array of atomics. publish writes the map between two steps of a sequence counter;
 * songTime reads the counter before and after its search and drops the answer if it moved. Neither
 * side waits for the other, and the scheme allows for one writer at a time.
 */
#include "engine/HostTimeline.h"

#include <cmath>

namespace
{
    bool followed (const ChordDocument& document)
    {
        return document.captured && ! document.tempo.isEmpty() && document.duration > 0.0;
    }

    // Reads the first tempo point, so followed must have accepted the document. An origin of 16
    // with a first beat of 0 gives a shift of 16.
    double shiftOf (const ChordDocument& document)
    {
        return std::isfinite (document.hostOrigin) ? document.hostOrigin - document.tempo.getReference (0).beat : 0.0;
    }
}

HostTimeline::HostTimeline() : points (new Point[capacity]) {}

void HostTimeline::publish (const ChordDocument& document)
{
    // An odd value marks a write under way; the fence keeps the stores below from showing before
    // it.
    const unsigned before = sequence.load (std::memory_order_relaxed);
    sequence.store (before + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    int n = 0;
    if (followed (document))
    {
        const double shift = shiftOf (document);
        for (const auto& point : document.tempo)
        {
            // A map is in time order; a point that is not (or not finite, or
            // without a tempo) would make the search answer nonsense.
            if (n == capacity || ! (point.bpm > 0.0) || ! std::isfinite (point.time) || ! std::isfinite (point.beat)
                || (n > 0 && point.time < points[n - 1].time.load (std::memory_order_relaxed)))
                break;
            points[n].time.store (point.time, std::memory_order_relaxed);
            points[n].quarter.store (point.beat + shift, std::memory_order_relaxed);
            points[n].bpm.store (point.bpm, std::memory_order_relaxed);
            ++n;
        }
    }
    // Zero when the document is not followed, which songTime answers with false.
    count.store (n, std::memory_order_relaxed);
    duration.store (document.duration, std::memory_order_relaxed);

    sequence.store (before + 2, std::memory_order_release);
}

bool HostTimeline::songTime (double quarters, double& seconds) const
{
    const unsigned before = sequence.load (std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;

    const int n = count.load (std::memory_order_relaxed);
    if (n == 0 || ! std::isfinite (quarters))
        return false;

    // The last point at or before the position.
    int low = 0, high = n - 1;
    while (low < high)
    {
        // Rounded up, so that low = mid still advances when two points are left.
        const int mid = (low + high + 1) / 2;
        if (points[mid].quarter.load (std::memory_order_relaxed) <= quarters)
            low = mid;
        else
            high = mid - 1;
    }
    const auto& point = points[low];
    // Before the first point, its tempo is extended backwards. A point at 0 s, quarter 16 and 120
    // bpm puts quarter 20 at 4 * 60 / 120 = 2 s.
    const double t = point.time.load (std::memory_order_relaxed)
                     + (quarters - point.quarter.load (std::memory_order_relaxed)) * 60.0
                           / point.bpm.load (std::memory_order_relaxed);
    const double length = duration.load (std::memory_order_relaxed);

    std::atomic_thread_fence (std::memory_order_acquire);
    if (sequence.load (std::memory_order_relaxed) != before)
        return false;

    // Written this way round so that NaN fails too.
    if (! (t >= 0.0 && t < length))
        return false;
    seconds = t;
    return true;
}
