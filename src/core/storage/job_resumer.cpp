#include "core/storage/job_resumer.h"

void JobResumer::schedule(std::coroutine_handle<> awaiting)
{
    bool post = false;
    {
        QMutexLocker lock(&m_mutex);
        m_due.push_back(awaiting);
        post = !m_passPosted;
        m_passPosted = true;
    }
    if (post) {
        QMetaObject::invokeMethod(this, &JobResumer::resumeDue, Qt::QueuedConnection);
    }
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
