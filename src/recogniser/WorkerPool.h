#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The process's one pool of worker threads, with one cap on how many run work
// at once: the window's analysis job, the command line's songs and the
// recogniser's frame shares all run on it, so `--jobs N` means N busy cores
// and a job never adds threads of its own. It lives in the lowest layer so
// that every layer can use it; it needs nothing but the standard library.
//
// Work is handed over in groups. Whoever waits for a group takes that group's
// queued tasks itself instead of idling (a job waiting for its own frame
// shares does them), so work nested inside pool tasks never waits for a free
// thread and never deadlocks.
class WorkerPool
{
public:
    // The pool of the process, with one thread per core until told
    // otherwise. Its threads start with the first work handed to it.
    static WorkerPool& shared();

    explicit WorkerPool (int threads);
    ~WorkerPool();   // finishes queued work, then ends its threads

    // The most tasks that run at once on the pool's own threads. Changing it
    // waits until the pool is idle.
    void setThreads (int threads);
    int threads() const;

    class Group
    {
    public:
        explicit Group (WorkerPool& pool = WorkerPool::shared());
        ~Group();   // waits, without rethrowing

        // Queues `task` for the pool's threads.
        void run (std::function<void()> task);

        // Until every task run so far has finished; queued ones not yet
        // taken by a pool thread run on the calling thread when
        // `helpWhileWaiting`. Rethrows the first exception a task threw.
        void wait (bool helpWhileWaiting = true);

        // True when every task run so far has finished.
        bool done() const;

    private:
        friend class WorkerPool;
        struct State;
        WorkerPool& pool;
        std::shared_ptr<State> state;
    };

    // Runs work(i) for every i in [0, count) on the pool and the calling
    // thread, and returns when all have run; rethrows the first failure.
    void forEach (int count, const std::function<void (int)>& work);

private:
    struct Task
    {
        std::function<void()> work;
        std::shared_ptr<Group::State> group;
    };

    void startThreads();   // with the mutex held
    void workerLoop (int born);
    static void execute (Task& task);

    mutable std::mutex mutex;
    std::condition_variable wake;   // work queued, or the threads are to end
    std::condition_variable idle;   // nothing queued and nothing running
    std::deque<Task> queue;
    std::vector<std::thread> workers;
    int wanted = 1;
    int running = 0;     // tasks being run by pool threads
    int generation = 0;  // threads of an older generation end
    bool stopping = false;
};
