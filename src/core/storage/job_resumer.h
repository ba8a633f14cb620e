#pragma once

#include <QMutex>
#include <QObject>

#include <coroutine>
#include <deque>

// Resumes coroutines on the thread it lives in, for jobs that finished on other threads. Handles
// handed in while a resume pass is already due join that pass, so a burst of finished jobs costs
// the receiving thread one wake-up rather than one per job.
class JobResumer : public QObject {
public:
    using QObject::QObject;

    // Any thread: `awaiting` will be resumed on this object's thread, from its event loop, after
    // the handles scheduled before it.
    void schedule(std::coroutine_handle<> awaiting);

private:
    void resumeDue();

    QMutex m_mutex;
    std::deque<std::coroutine_handle<>> m_due;
    bool m_passPosted = false;
};
