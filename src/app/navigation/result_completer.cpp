#include "app/navigation/result_completer.h"

#include <QCoreApplication>
#include <QMetaObject>

ResultCompleter::ResultCompleter()
    : m_state(std::make_shared<State>())
{
}

void ResultCompleter::complete(QVariant value)
{
    if (m_state->done) {
        return;
    }
    m_state->done = true;
    m_state->value = std::move(value);
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(m_state->waiters);
    if (waiters.empty()) {
        return;
    }
    // The frames of the waiters stay alive while they are suspended (a QCoro task frame is only
    // freed at its final suspension), so the handles are safe to resume later.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiters = std::move(waiters)]() {
            for (const auto& waiter : waiters) {
                waiter.resume();
            }
        },
        Qt::QueuedConnection);
}

bool ResultCompleter::isCompleted() const noexcept
{
    return m_state->done;
}

QCoro::Task<QVariant> ResultCompleter::result() const
{
    return awaitState(m_state);
}

QCoro::Task<QVariant> ResultCompleter::awaitState(std::shared_ptr<State> state)
{
    co_return co_await Awaiter(state);
}
