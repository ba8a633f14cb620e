#pragma once

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class JobResumer;

// The thread of an AppDatabase: runs the jobs handed to it one at a time, in the order they were
// handed in. It takes every waiting job at once and runs them all before it sleeps again, and a
// caller wakes it only when it sleeps, so a burst of jobs costs one lock per job and one wake-up.
//
// Results go back the same way. Waking the awaiting thread costs system calls on both sides, as
// much as a small statement itself, so while more jobs are queued, finished results are held and
// handed over together: after `resultsPerWake` of them, once the oldest has waited `maxHold`,
// before a job that may run long, and whenever the queue runs empty. A caller that awaits each
// job before issuing the next gets its result at once; one that issued many reads them one
// after the other anyway.
class DatabaseWorker {
public:
    static constexpr int resultsPerWake = 32;
    static constexpr std::chrono::microseconds maxHold{1000};

    // One unit of work, queued in place: the queue links the jobs themselves and allocates
    // nothing. The owner keeps a job alive until its run() has been called; run() must not throw
    // and may end the job's life (a job that wakes its awaiting coroutine is freed by it).
    class Job {
    public:
        virtual void run() noexcept = 0;

    protected:
        // `mayRunLong`: results held back are handed over before this job starts (a
        // transaction's body may take any time).
        explicit Job(bool mayRunLong = false)
            : m_mayRunLong(mayRunLong)
        {
        }
        ~Job() = default;
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

    private:
        friend class DatabaseWorker;
        Job* m_next = nullptr;
        bool m_mayRunLong = false;
    };

    DatabaseWorker();
    // Stops the thread after the jobs already handed in, like stop().
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    // Any thread: queues `job` behind every job handed in before it.
    void post(Job* job);
    // Any thread: queues a function; for the rare jobs that nobody awaits (opening, closing).
    void post(std::function<void()> function);
    // Runs the jobs already handed in, then ends the thread and waits for it. Jobs handed in
    // later are never run; the owner must refuse them.
    void stop();

    // Worker thread, from a job's run(): `awaiting` is resumed on `resumer`'s thread, after the
    // results handed over before it.
    void deliver(std::shared_ptr<JobResumer> resumer, std::coroutine_handle<> awaiting);

private:
    using Clock = std::chrono::steady_clock;

    void loop();
    // The waiting jobs, taken off the queue; null when there are none and `wait` is false, or
    // when the worker is stopping and every job has run.
    Job* take(bool wait);
    // Hands every held result over.
    void wakeAwaiting();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Job* m_first = nullptr;
    Job* m_last = nullptr;
    bool m_sleeping = false;
    bool m_stopping = false;
    // Worker thread only: the resumers of held results, how many results are held and since when.
    std::vector<std::shared_ptr<JobResumer>> m_toWake;
    int m_heldResults = 0;
    Clock::time_point m_firstHeldAt;
    std::unique_ptr<QThread> m_thread;
};
