/*
 * Runs queued tasks on a set of threads and tracks their completion per group. Group::run counts a
 * task in the group's state and queues it; workerLoop, or a caller inside Group::wait, takes it
 * out and passes it to execute, which records failure and completion. The pool's mutex guards the
 * queue, thread set and counters, the group's mutex its pending count and failure. The two are
 * never held together, so they need no locking order.
 */
#include "recogniser/WorkerPool.h"

#include <algorithm>
#include <utility>

// Shared by the group and its tasks, so the mutex outlives a Group destroyed while the last worker
// is still leaving execute.
struct WorkerPool::Group::State
{
    std::mutex mutex;
    std::condition_variable finished;
    int pending = 0;               // run but not finished
    std::exception_ptr failure;
};

WorkerPool& WorkerPool::shared()
{
    // Never destroyed: pool threads may still be ending jobs while static
    // objects are torn down at exit.
    static auto* pool = new WorkerPool ((int) std::max (1u, std::thread::hardware_concurrency()));
    return *pool;
}

WorkerPool::WorkerPool (int threads) : wanted (std::max (1, threads)) {}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    for (auto& t : workers)
        t.join();
}

// Must not be called from a pool task: that task keeps `running` above 0, so the wait for idle
// would never end.
void WorkerPool::setThreads (int threads)
{
    threads = std::max (1, threads);
    std::vector<std::thread> ending;
    {
        std::unique_lock<std::mutex> lock (mutex);
        idle.wait (lock, [this] { return queue.empty() && running == 0; });
        wanted = threads;
        if ((int) workers.size() == threads || workers.empty())
            return;
        // The old threads end; the next work starts as many as are wanted.
        ++generation;
        // Joined only after the lock is released, since an ending thread needs the mutex to leave
        // workerLoop.
        ending.swap (workers);
    }
    wake.notify_all();
    for (auto& t : ending)
        t.join();
}

void WorkerPool::startThreads()
{
    // Started with the first work, so that a process which never hands any
    // over (a window that only plays) has no idle threads.
    while ((int) workers.size() < wanted)
        workers.emplace_back ([this, g = generation] { workerLoop (g); });
}

int WorkerPool::threads() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return wanted;
}

void WorkerPool::execute (Task& task)
{
    try
    {
        task.work();
    }
    catch (...)
    {
        std::lock_guard<std::mutex> lock (task.group->mutex);
        if (task.group->failure == nullptr)
            task.group->failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock (task.group->mutex);
    // Counted down after the failure is stored, so a waiter that sees 0 also sees the failure.
    if (--task.group->pending == 0)
        task.group->finished.notify_all();
}

void WorkerPool::workerLoop (int born)
{
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        wake.wait (lock, [&] { return stopping || born != generation || ! queue.empty(); });
        // `stopping` alone does not end a thread: while tasks are queued it carries on, which
        // drains the queue before the destructor's joins return.
        if (born != generation || queue.empty())
            return;   // replaced by a new set of threads, or the pool ends with nothing left to do
        auto task = std::move (queue.front());
        queue.pop_front();
        ++running;
        lock.unlock();
        execute (task);
        // Destroys the task's captures without the pool's mutex held, and before the pool can
        // count as idle.
        task = {};
        lock.lock();
        --running;
        if (queue.empty() && running == 0)
            idle.notify_all();
    }
}

//==============================================================================
WorkerPool::Group::Group (WorkerPool& p) : pool (p), state (std::make_shared<State>()) {}

WorkerPool::Group::~Group()
{
    try { wait(); } catch (...) {}
}

void WorkerPool::Group::run (std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        // Counted before queueing: a worker finishing first would take the count from 0 to -1 and
        // miss the notification at 0.
        ++state->pending;
    }
    {
        std::lock_guard<std::mutex> lock (pool.mutex);
        pool.queue.push_back ({ std::move (task), state });
        pool.startThreads();
    }
    pool.wake.notify_one();
}

void WorkerPool::Group::wait (bool helpWhileWaiting)
{
    if (helpWhileWaiting)
    {
        for (;;)
        {
            Task mine;
            {
                std::lock_guard<std::mutex> lock (pool.mutex);
                const auto found = std::find_if (pool.queue.begin(), pool.queue.end(),
                                                 [this] (const Task& t) { return t.group == state; });
                if (found == pool.queue.end())
                    break;
                mine = std::move (*found);
                pool.queue.erase (found);
                // Taking the last queued task here can make the pool idle with no worker left to
                // report it to setThreads.
                if (pool.queue.empty() && pool.running == 0)
                    pool.idle.notify_all();
            }
            execute (mine);
        }
    }

    std::unique_lock<std::mutex> lock (state->mutex);
    state->finished.wait (lock, [this] { return state->pending == 0; });
    // Clears the failure as it is taken, so a later wait, such as the destructor's, does not throw
    // it again.
    if (auto failure = std::exchange (state->failure, nullptr))
        std::rethrow_exception (failure);
}

bool WorkerPool::Group::done() const
{
    std::lock_guard<std::mutex> lock (state->mutex);
    return state->pending == 0;
}

//==============================================================================
void WorkerPool::forEach (int count, const std::function<void (int)>& work)
{
    Group group (*this);
    // Index 0 is kept for the caller: with count 4, tasks 1 to 3 are queued.
    for (int i = 1; i < count; ++i)
        group.run ([&work, i] { work (i); });
    if (count > 0)
    {
        try
        {
            work (0);
        }
        catch (...)
        {
            group.wait();   // the others may still use `work`
            throw;
        }
    }
    group.wait();
}
