#include "recogniser/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
    // How many tasks run at this moment, and the most there ever were.
    struct Busy
    {
        std::atomic<int> now { 0 }, most { 0 };

        void enter()
        {
            const int n = ++now;
            for (int seen = most; n > seen && ! most.compare_exchange_weak (seen, n);) {}
            // Long enough that tasks which could overlap do.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        void leave() { --now; }
    };
}

// Songs on the pool, each sharing its frames out on the same pool: every
// piece runs exactly once, and never more at once than the cap, counting the
// nested pieces, for one, two and four threads. (A thread outside the pool
// that helps while it waits adds itself; the command line's does not.)
TEST (WorkerPool, NestedWorkRunsOnceWithinTheCap)
{
    for (const int cap : { 1, 2, 4 })
    {
        WorkerPool pool (cap);
        Busy busy;
        constexpr int songs = 6, shares = 8;
        std::vector<std::atomic<int>> ran (songs * shares);

        WorkerPool::Group group (pool);
        for (int s = 0; s < songs; ++s)
            group.run ([&, s]
            {
                pool.forEach (shares, [&, s] (int k)
                {
                    busy.enter();
                    ++ran[(size_t) (s * shares + k)];
                    busy.leave();
                });
            });
        group.wait (false);   // as the command line waits: it has progress to show

        for (const auto& r : ran)
            EXPECT_EQ (r.load(), 1) << "cap " << cap;
        EXPECT_LE (busy.most.load(), cap) << "more busy threads than the cap";
        EXPECT_EQ (pool.threads(), cap);
    }
}

// A failure reaches whoever waits, after the other pieces have finished with
// what they share; a group that failed can be used again.
TEST (WorkerPool, FailuresReachTheWaiter)
{
    WorkerPool pool (2);
    std::atomic<int> finished { 0 };
    EXPECT_THROW (pool.forEach (5, [&] (int k)
    {
        if (k == 3)
            throw std::runtime_error ("bad frame");
        ++finished;
    }), std::runtime_error);
    EXPECT_EQ (finished.load(), 4);

    WorkerPool::Group group (pool);
    group.run ([] { throw 7; });
    EXPECT_THROW (group.wait(), int);
    group.run ([&] { ++finished; });
    EXPECT_NO_THROW (group.wait());
    EXPECT_TRUE (group.done());
    EXPECT_EQ (finished.load(), 5);
}

// The cap changes between runs (the command line's --jobs); a waiter that may
// not help (it has its own work: progress) still sees its tasks finish.
TEST (WorkerPool, ResizedBetweenRunsAndWaitedWithoutHelping)
{
    WorkerPool pool (1);
    pool.setThreads (3);
    Busy busy;
    WorkerPool::Group group (pool);
    for (int i = 0; i < 12; ++i)
        group.run ([&] { busy.enter(); busy.leave(); });
    group.wait (false);
    EXPECT_TRUE (group.done());
    EXPECT_LE (busy.most.load(), 3);

    pool.setThreads (0);   // at least one thread
    EXPECT_EQ (pool.threads(), 1);
    std::atomic<bool> ran { false };
    group.run ([&] { ran = true; });
    group.wait (false);
    EXPECT_TRUE (ran.load());
}

// A pool starts its threads with the first work (an engine that never
// analyses leaves none behind), keeps them for the next, and a new cap
// replaces them rather than adding to them.
TEST (WorkerPool, ThreadsStartWithTheFirstWork)
{
    const auto threadsNow = []
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
            n += entry.is_directory() ? 1 : 0;
        return n;
    };

    const int before = threadsNow();
    {
        WorkerPool pool (3);
        EXPECT_EQ (threadsNow(), before);
        pool.forEach (4, [] (int) {});
        EXPECT_EQ (threadsNow(), before + 3);
        pool.forEach (4, [] (int) {});
        EXPECT_EQ (threadsNow(), before + 3);
        pool.setThreads (2);
        pool.forEach (4, [] (int) {});
        EXPECT_EQ (threadsNow(), before + 2);
    }
    EXPECT_EQ (threadsNow(), before);
}
