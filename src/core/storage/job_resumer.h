#pragma once

#include <QMutex>
#include <QObject>

#include <coroutine>
#include <deque>
#include <memory>

// Resumes coroutines on the thread it lives in, for jobs that finished on other threads. Handles
// added while a resume pass is already due join that pass, so a burst of finished jobs costs the
// receiving thread one wake-up rather than one per job.
class JobResumer : public QObject {
public:
    using QObject::QObject;

    // The resumer of the calling thread, made on first use. Jobs hold it too, so it outlives
    // their completion even when the thread's own reference goes first at thread exit.
    [[nodiscard]] static std::shared_ptr<JobResumer> forCurrentThread();

    // Any thread: `awaiting` will be resumed on this object's thread, from its event loop, after
    // the handles added before it. True when no resume pass is due yet: the handle then waits
    // for the next wake(), which the caller must make.
    [[nodiscard]] bool add(std::coroutine_handle<> awaiting);
    // Any thread: makes sure a resume pass is due for every handle added so far.
    void wake();
    // This object's thread: resumes every handle added so far here and now, without waiting for
    // the event loop (whose next turn may never come when the jobs' owner is shutting down).
    void resumeAll();

private:
    void resumeDue();

    QMutex m_mutex;
    std::deque<std::coroutine_handle<>> m_due;
    bool m_passPosted = false;
};
