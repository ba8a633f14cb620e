/*
 * Queues commands through the store and pushes them in batches. A push takes a batch from the
 * store, loads the identity, sends both through the api and writes the outcome back, as an applied
 * answer or a counted failure. The queue can be destroyed while a coroutine is suspended, so each
 * one that uses members after a co_await first checks a QPointer to it.
 */
#include "core/sync/sync_queue.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_queue_store.h"

#include <QUuid>

namespace {

StateFailure queueReleased()
{
    return StateFailure(QStringLiteral("The sync queue was released during a push."));
}

} // namespace

// Clears the running flag when a push ends, however it ends (answer, failure, early return). It
// lives in the push's coroutine frame, whose locals go before the caller resumes.
class SyncQueue::RunningGuard {
public:
    explicit RunningGuard(SyncQueue* queue)
        : m_queue(queue)
    {
        m_queue->m_running = true;
    }
    ~RunningGuard()
    {
        // Null when the queue was destroyed during the push; there is then no flag left to clear.
        if (m_queue) {
            m_queue->m_running = false;
        }
    }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    QPointer<SyncQueue> m_queue;
};

// An empty `clock` is replaced by systemUtcNow, so m_clock can be called without a check.
SyncQueue::SyncQueue(SyncQueueStore* store, SyncApi* api, SyncDeviceIdentityLoader identity, AppLogController* log,
                     SyncClock clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_identity(std::move(identity))
    , m_log(log)
    , m_clock(clock ? std::move(clock) : SyncClock(systemUtcNow))
{
}

QCoro::Task<SyncCommand> SyncQueue::enqueue(Json payload, qint64 serverVersion, qint64 characterId,
                                            SyncCommandType type)
{
    // Checked before anything is stored, because SyncCommand::fromJson would later read a payload
    // of another kind as an empty object and lose its content.
    if (!payload.is_object()) {
        throw ArgumentFailure(QStringLiteral("payload"),
                              QStringLiteral("A sync command payload must be a JSON object."));
    }
    QPointer<SyncQueue> self(this);
    const QString commandId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SyncCommand command =
        co_await m_store->enqueueNext(commandId, m_clock(), serverVersion, characterId, type, std::move(payload));
    // The command is stored whatever happens to the queue now; only the log line needs it alive.
    if (self) {
        log(QStringLiteral("sync.queue enqueue %1 target=%2 base=%3")
                .arg(syncCommandTypeWireName(command.type()))
                .arg(command.targetId())
                .arg(command.baseVersion()),
            AppLogKind::system);
    }
    co_return command;
}

QCoro::Task<SyncFlushResult> SyncQueue::flushOnce()
{
    // Must come before the guard: a guard made here would clear the flag of the push still running
    // when this call returns.
    if (m_running) {
        co_return SyncFlushResult::alreadyRunning();
    }
    QPointer<SyncQueue> self(this);
    // Set before the first co_await, so a second call made while this one is suspended sees the
    // flag.
    RunningGuard running(this);

    const QList<SyncCommand> batch = co_await m_store->nextBatch();
    if (!self) {
        throw queueReleased();
    }
    if (batch.isEmpty()) {
        co_return SyncFlushResult::empty();
    }
    const SyncDeviceIdentity identity = co_await m_identity();
    if (!self) {
        throw queueReleased();
    }

    log(QStringLiteral("sync.push begin count=%1").arg(batch.size()), AppLogKind::request);

    std::optional<SyncPushResult> answer;
    std::exception_ptr failure;
    // Covers sending and applying alike: if the answer arrives but cannot be applied, `answer`
    // stays unset and the push counts as failed.
    try {
        SyncPushResult pushed = co_await m_api->push(identity.clientId, batch);
        if (!self) {
            throw queueReleased();
        }
        co_await m_store->applyPushResult(pushed);
        answer = std::move(pushed);
    } catch (...) {
        // Only kept here, since C++ does not allow co_await inside a catch handler; the failure is
        // recorded below.
        failure = std::current_exception();
    }
    // Also catches the release thrown inside the try block, so a released queue throws instead of
    // counting a failed attempt.
    if (!self) {
        throw queueReleased();
    }

    if (failure) {
        QStringList sent;
        sent.reserve(batch.size());
        for (const SyncCommand& command : batch) {
            sent.append(command.commandId());
        }
        // Every command of the batch is counted, as the failure does not tell which of them the
        // server handled.
        co_await m_store->markAttemptFailed(sent, failure);
        if (!self) {
            throw queueReleased();
        }
        log(QStringLiteral("sync.push failed ") + errorText(failure), AppLogKind::error);
        co_return SyncFlushResult::failed(failure);
    }

    log(QStringLiteral("sync.push accepted=%1 rejected=%2 conflicts=%3")
            .arg(answer->accepted.size())
            .arg(answer->rejected.size())
            .arg(answer->conflicts.size()),
        answer->conflicts.isEmpty() ? AppLogKind::response : AppLogKind::error);
    // A slot may delete the queue while the signal is emitted, hence the check right after it.
    if (!answer->accepted.isEmpty()) {
        Q_EMIT commandsAccepted(answer->accepted);
        if (!self) {
            throw queueReleased();
        }
    }
    co_return SyncFlushResult::completed(std::move(*answer));
}

QCoro::Task<> SyncQueue::flushPending()
{
    QPointer<SyncQueue> self(this);
    // A batch holds only the head of each chain, so a chain of three commands needs three
    // accepting passes, and a fourth finds the queue empty and stops. The limit ends the loop even
    // if each pass accepts something; what is left stays queued.
    for (int pass = 0; pass < maxFlushPasses; ++pass) {
        const SyncFlushResult result = co_await flushOnce();
        if (!self) {
            co_return;
        }
        // A pass that accepted nothing (everything rejected or in conflict, or an answer naming
        // none of the sent commands) would only repeat itself.
        if (result.status != SyncFlushStatus::completed || result.pushResult->accepted.isEmpty()) {
            co_return;
        }
    }
}

QCoro::Task<> SyncQueue::discardChainFrom(QString commandId)
{
    return m_store->discardChainFrom(std::move(commandId));
}

QCoro::Task<> SyncQueue::rebaseChainFrom(QString commandId)
{
    return m_store->rebaseChainFrom(std::move(commandId));
}

void SyncQueue::log(const QString& message, AppLogKind kind) const
{
    if (m_log) {
        m_log->add(message, kind);
    }
}
