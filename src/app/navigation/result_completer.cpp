#include "app/navigation/result_completer.h"

#include <QCoreApplication>
#include <QMetaObject>

ResultCompleter::ResultCompleter()
    : m_state(std::make_shared<State>())
{
}

ResultCompleter::~ResultCompleter()
{
    m_state->done = true;
    // A resumption queued by `complete` that has not run yet finds nobody left to resume.
    resumeWaiters(*m_state);
}

void ResultCompleter::complete(QVariant value)
{
    if (m_state->done) {
        return;
    }
    m_state->done = true;
    m_state->value = std::move(value);
    if (m_state->waiters.empty()) {
        return;
    }
    // The frames of the waiters stay alive while they are suspended (a QCoro task frame is only
    // freed at its final suspension), so the handles are safe to resume later. The waiters stay
    // registered until then, so that the completer's end can still resume them.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr<State>(m_state)]() {
            if (const std::shared_ptr<State> state = weak.lock()) {
                resumeWaiters(*state);
            }
        },
        Qt::QueuedConnection);
}

bool ResultCompleter::isCompleted() const noexcept
{
    return m_state->done;
}

void ResultCompleter::resumeWaiters(State& state)
{
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(state.waiters);
    for (const auto& waiter : waiters) {
        waiter.resume();
    }
}

QCoro::Task<QVariant> ResultCompleter::result() const
{
    return awaitState(m_state);
}

QCoro::Task<QVariant> ResultCompleter::awaitState(std::shared_ptr<State> state)
{
    co_return co_await Awaiter(state);
}
