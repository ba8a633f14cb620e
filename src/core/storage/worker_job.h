#pragma once

#include "core/storage/database_worker.h"
#include "core/storage/job_resumer.h"

#include <coroutine>
#include <memory>
#include <utility>

// A job awaited on a DatabaseWorker: `work` runs on the worker, and the awaiting coroutine is
// resumed on its own thread once `work` has returned. `work` must not throw; it reports failures
// inside its Outcome. The job is a named object in the awaiting coroutine's frame, is itself the
// queue entry and holds `work` by value, so handing it over allocates nothing.
template <typename Outcome, typename Work> class WorkerJob final : private DatabaseWorker::Job {
public:
    // What `co_await job.outcome()` suspends on: a handle to the job, which stays in place (GCC 12
    // copies an awaiter that is awaited as a named object).
    class Awaiter {
    public:
        explicit Awaiter(WorkerJob* job) noexcept
            : m_job(job)
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting) { m_job->start(awaiting); }
        Outcome& await_resume() noexcept { return m_job->m_outcome; }

    private:
        WorkerJob* m_job;
    };

    // `mayRunLong`: see DatabaseWorker::Job.
    WorkerJob(DatabaseWorker& worker, Work work, bool mayRunLong = false)
        : DatabaseWorker::Job(mayRunLong)
        , m_worker(worker)
        , m_work(std::move(work))
    {
    }

    // Hands the job to the worker when awaited; resumes with what `work` returned, kept in the job.
    [[nodiscard]] Awaiter outcome() noexcept { return Awaiter(this); }

private:
    void start(std::coroutine_handle<> awaiting)
    {
        // The job lives in the suspended coroutine's frame until that coroutine is resumed, which
        // happens only after the worker is done with it.
        m_awaiting = awaiting;
        m_resumer = JobResumer::forCurrentThread();
        m_worker.post(this);
    }

    void run() noexcept override
    {
        m_outcome = m_work();
        // Once delivered, the coroutine may resume and free this job at any moment: nothing of it
        // is touched afterwards.
        DatabaseWorker& worker = m_worker;
        const std::coroutine_handle<> awaiting = m_awaiting;
        worker.deliver(std::move(m_resumer), awaiting);
    }

    DatabaseWorker& m_worker;
    Work m_work;
    Outcome m_outcome;
    std::coroutine_handle<> m_awaiting;
    std::shared_ptr<JobResumer> m_resumer;
};
