#include "core/storage/database_worker.h"

#include "core/storage/job_resumer.h"

namespace {

// A function job that frees itself once it has run.
class FunctionJob final : public DatabaseWorker::Job {
public:
    explicit FunctionJob(std::function<void()> function)
        : m_function(std::move(function))
    {
    }

    void run() noexcept override
    {
        try {
            m_function();
        } catch (...) {
            // Nobody awaits these jobs; their work reports its own failures.
        }
        delete this;
    }

private:
    std::function<void()> m_function;
};

} // namespace

DatabaseWorker::DatabaseWorker()
    : m_thread(QThread::create([this] { loop(); }))
{
    m_thread->setObjectName(QStringLiteral("emberhall-database"));
    m_thread->start();
}

DatabaseWorker::~DatabaseWorker()
{
    stop();
}

void DatabaseWorker::post(Job* job)
{
    job->m_next = nullptr;
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_last) {
            m_last->m_next = job;
        } else {
            m_first = job;
        }
        m_last = job;
        // Only the first job after the worker fell asleep wakes it; it then finds the rest too.
        wake = m_sleeping;
        m_sleeping = false;
    }
    if (wake) {
        m_wake.notify_one();
    }
}

void DatabaseWorker::post(std::function<void()> function)
{
    post(new FunctionJob(std::move(function)));
}

void DatabaseWorker::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_stopping = true;
        m_sleeping = false;
    }
    m_wake.notify_one();
    m_thread->wait();
}

void DatabaseWorker::deliver(std::shared_ptr<JobResumer> resumer, std::coroutine_handle<> awaiting)
{
    if (m_heldResults == 0) {
        m_firstHeldAt = Clock::now();
    }
    ++m_heldResults;
    // A resumer with a pass already due takes this result along; only the others need a wake.
    if (resumer->add(awaiting) && (m_toWake.empty() || m_toWake.back() != resumer)) {
        m_toWake.push_back(std::move(resumer));
    }
}

void DatabaseWorker::wakeAwaiting()
{
    for (const std::shared_ptr<JobResumer>& resumer : m_toWake) {
        resumer->wake();
    }
    m_toWake.clear();
    m_heldResults = 0;
}

DatabaseWorker::Job* DatabaseWorker::take(bool wait)
{
    std::unique_lock lock(m_mutex);
    while (wait && !m_first && !m_stopping) {
        m_sleeping = true;
        m_wake.wait(lock);
    }
    m_sleeping = false;
    Job* batch = m_first;
    m_first = nullptr;
    m_last = nullptr;
    return batch;
}

void DatabaseWorker::loop()
{
    for (;;) {
        Job* batch = take(false);
        if (!batch) {
            // Nothing more to run for now: every result goes to its caller before the worker
            // sleeps.
            wakeAwaiting();
            batch = take(true);
            if (!batch) {
                return; // stopping, and every job handed in before has run
            }
        }
        while (batch) {
            // run() may free the job: take what is needed of it first.
            Job* next = batch->m_next;
            if (batch->m_mayRunLong && m_heldResults > 0) {
                wakeAwaiting();
            }
            batch->run();
            batch = next;
            if (m_heldResults >= resultsPerWake || (m_heldResults > 0 && Clock::now() - m_firstHeldAt >= maxHold)) {
                wakeAwaiting();
            }
        }
    }
}
