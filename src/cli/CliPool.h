#pragma once

#include <functional>

// Runs `work` for items 0..count-1 on the process's worker pool, capped at
// `threads` threads for the whole process (the analysis inside each item
// included). Each thread takes the next item when it is done with one, so at
// most `threads` items are in hand at any time. The calling thread hears of
// every start and finish through `onEvent` (never concurrently), and gets
// `onTick` about every `tickMs` while it waits. Once `stopping` says so, items
// not yet started are dropped instead (one `dropped` event each) and those in
// hand finish. Returns when every item is finished or dropped; rethrows the
// first exception an item threw.
namespace CliPool
{
    enum class Event { started, finished, dropped };

    void run (int count, int threads,
              const std::function<void (int item)>& work,
              const std::function<void (Event, int item)>& onEvent,
              const std::function<void()>& onTick, int tickMs,
              const std::function<bool()>& stopping = {});
}
