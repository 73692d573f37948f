#include "cli/CliPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace CliPool
{
    void run (int count, int threads,
              const std::function<void (int)>& work,
              const std::function<void (Event, int)>& onEvent,
              const std::function<void()>& onTick, int tickMs)
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::pair<Event, int>> events;
        std::atomic<int> next { 0 };

        auto post = [&] (Event e, int item)
        {
            std::lock_guard<std::mutex> lock (mutex);
            events.emplace_back (e, item);
            changed.notify_one();
        };

        std::vector<std::thread> workers;
        const int n = std::max (1, std::min (threads, count));
        for (int t = 0; t < n; ++t)
            workers.emplace_back ([&]
            {
                for (int item; (item = next++) < count;)
                {
                    post (Event::started, item);
                    work (item);
                    post (Event::finished, item);
                }
            });

        int finished = 0;
        while (finished < count)
        {
            std::deque<std::pair<Event, int>> taken;
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait_for (lock, std::chrono::milliseconds (tickMs), [&] { return ! events.empty(); });
                taken.swap (events);
            }
            for (const auto& [e, item] : taken)
            {
                onEvent (e, item);
                finished += e == Event::finished ? 1 : 0;
            }
            if (taken.empty() && onTick)
                onTick();
        }
        for (auto& w : workers)
            w.join();
    }
}
