#pragma once

#include "document/ChordDocument.h"

#include <atomic>
#include <memory>

// Where the captured song lies on the host's timeline, for the audio thread:
// a copy of the song's tempo map that the message thread replaces and the
// audio thread reads without a lock. A read that overlaps a replacement is
// noticed and answers nothing for that block.
class HostTimeline
{
public:
    HostTimeline();

    // Message thread: follow `document` when it is a capture with a tempo map
    // (a host quarter is the map's beat moved so that its first point falls
    // on `hostOrigin`); anything else is not followed.
    void publish (const ChordDocument& document);

    // Audio thread: the song's seconds at host position `quarters`; false
    // when there is nothing to follow, the position lies outside the song, or
    // the map is being replaced.
    bool songTime (double quarters, double& seconds) const;

private:
    static constexpr int capacity = 16384;
    struct Point
    {
        std::atomic<double> time { 0.0 }, quarter { 0.0 }, bpm { 0.0 };
    };
    std::unique_ptr<Point[]> points;
    std::atomic<int> count { 0 };
    std::atomic<double> duration { 0.0 };
    std::atomic<unsigned> sequence { 0 };
};
