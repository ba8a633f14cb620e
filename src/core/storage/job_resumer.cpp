#include "core/storage/job_resumer.h"

std::shared_ptr<JobResumer> JobResumer::forCurrentThread()
{
    thread_local std::shared_ptr<JobResumer> resumer;
    if (!resumer) {
        resumer = std::make_shared<JobResumer>();
    }
    return resumer;
}

bool JobResumer::add(std::coroutine_handle<> awaiting)
{
    QMutexLocker lock(&m_mutex);
    m_due.push_back(awaiting);
    return !m_passPosted;
}

void JobResumer::wake()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_passPosted || m_due.empty()) {
            return;
        }
        m_passPosted = true;
    }
    QMetaObject::invokeMethod(this, &JobResumer::resumeDue, Qt::QueuedConnection);
}

void JobResumer::resumeAll()
{
    resumeDue();
}

void JobResumer::resumeDue()
{
    {
        QMutexLocker lock(&m_mutex);
        m_passPosted = false;
    }
    for (;;) {
        std::coroutine_handle<> next;
        bool post = false;
        {
            QMutexLocker lock(&m_mutex);
            if (m_due.empty()) {
                return;
            }
            next = m_due.front();
            m_due.pop_front();
            // A resumed coroutine may run a nested event loop (a modal dialog) and not come back
            // for a while; a pass already posted lets that loop resume the others meanwhile.
            if (!m_due.empty() && !m_passPosted) {
                m_passPosted = true;
                post = true;
            }
        }
        if (post) {
            QMetaObject::invokeMethod(this, &JobResumer::resumeDue, Qt::QueuedConnection);
        }
        next.resume();
    }
}
