#include "core/storage/worker_job.h"

#include "core/storage/job_resumer.h"

std::shared_ptr<JobResumer> WorkerJobBase::resumerForCurrentThread()
{
    // One per thread, made on first use. Jobs hold it too, so it outlives their completion even
    // when the thread's own reference goes first at thread exit.
    thread_local std::shared_ptr<JobResumer> resumer;
    if (!resumer) {
        resumer = std::make_shared<JobResumer>();
    }
    return resumer;
}

void WorkerJobBase::resumeLater(const std::shared_ptr<JobResumer>& resumer, std::coroutine_handle<> awaiting)
{
    resumer->schedule(awaiting);
}
