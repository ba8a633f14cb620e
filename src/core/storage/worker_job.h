#pragma once

#include <QThreadPool>

#include <coroutine>
#include <functional>
#include <memory>

class JobResumer;

class WorkerJobBase {
protected:
    // The resumer of the calling thread: it outlives any job issued from that thread.
    static std::shared_ptr<JobResumer> resumerForCurrentThread();
    // Called on the pool thread when a job is done: resumes `awaiting` on the resumer's thread.
    static void resumeLater(const std::shared_ptr<JobResumer>& resumer, std::coroutine_handle<> awaiting);
};

// Awaiting a job on a thread pool: `work` runs on a pool thread, and the awaiting coroutine is
// resumed on its own thread once `work` has returned. `work` must not throw; it reports failures
// inside its Outcome. Completions that arrive together wake the awaiting thread once, instead of
// once per job as a QFuture with a QFutureWatcher would (several posted events per job).
template <typename Outcome>
class WorkerJob : private WorkerJobBase {
public:
    WorkerJob(QThreadPool* pool, std::function<Outcome()> work)
        : m_pool(pool)
        , m_work(std::move(work))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The awaiter lives in the suspended coroutine's frame until that coroutine is resumed,
        // which happens only after the pool thread is done with it.
        m_pool->start([this, awaiting, resumer = resumerForCurrentThread()] {
            m_outcome = m_work();
            resumeLater(resumer, awaiting);
        });
    }

    Outcome await_resume() { return std::move(m_outcome); }

private:
    QThreadPool* m_pool;
    std::function<Outcome()> m_work;
    Outcome m_outcome;
};
