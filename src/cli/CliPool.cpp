/*
 * Runs a batch of items on the shared pool and relays their progress to the calling thread. Tasks
 * only append to a mutex-guarded queue; the calling thread drains it and makes the callbacks. Each
 * item posts one finished or dropped event, and the loop ends once it has counted `count` of them.
 */
#include "cli/CliPool.h"
#include "recogniser/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace CliPool
{
    void run (int count, int threads,
              const std::function<void (int)>& work,
              const std::function<void (Event, int)>& onEvent,
              const std::function<void()>& onTick, int tickMs,
              const std::function<bool()>& stopping)
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::pair<Event, int>> events;

        auto post = [&] (Event e, int item)
        {
            std::lock_guard<std::mutex> lock (mutex);
            events.emplace_back (e, item);
            changed.notify_one();
        };

        // The songs are the pool's only work while the command runs: its cap
        // is the number of jobs, and the analysis inside each song shares
        // the same threads.
        auto& pool = WorkerPool::shared();
        pool.setThreads (std::max (1, threads));
        WorkerPool::Group songs (pool);
        for (int item = 0; item < count; ++item)
            songs.run ([&, item]
            {
                if (stopping && stopping())
                {
                    post (Event::dropped, item);
                    return;
                }
                post (Event::started, item);
                try
                {
                    work (item);
                }
                catch (...)
                {
                    // Without this event a throwing item would never be counted, and the loop
                    // below would not end.
                    post (Event::finished, item);   // the wait below rethrows it
                    throw;
                }
                post (Event::finished, item);
            });

        int finished = 0;
        while (finished < count)
        {
            std::deque<std::pair<Event, int>> taken;
            {
                std::unique_lock<std::mutex> lock (mutex);
                // Returns at once if events are already queued; a timeout leaves `taken` empty,
                // which is what triggers onTick.
                changed.wait_for (lock, std::chrono::milliseconds (tickMs), [&] { return ! events.empty(); });
                // Taking the whole queue lets the callbacks run unlocked, so a slow one does not
                // hold up tasks that are posting.
                taken.swap (events);
            }
            for (const auto& [e, item] : taken)
            {
                onEvent (e, item);
                finished += e != Event::started ? 1 : 0;
            }
            if (taken.empty() && onTick)
                onTick();
        }
        // The tasks refer to this frame's mutex and queue, and the last may still be leaving
        // post() when its event is counted, so the group must finish before returning.
        songs.wait (false);
    }
}
