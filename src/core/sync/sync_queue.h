#pragma once

#include "core/json/json.h"
#include "core/logging/app_log_entry.h"
#include "core/sync/sync_accepted_command.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_command.h"
#include "core/sync/sync_device_identity_store.h"
#include "core/sync/sync_flush_result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class AppLogController;
class SyncApi;
class SyncQueueStore;

// The one entry point for queueing gameplay commands and pushing them (syncQueueProvider).
//
// At most one push runs at a time: a push asked for while another runs returns `alreadyRunning`
// at once instead of waiting. The flag lives on the UI thread, where every call is made, so no
// lock is needed. There is no timer and no retry: commands go out only when a caller asks.
//
// Log lines: "sync.queue enqueue TYPE target=ID base=V" (system), "sync.push begin count=N"
// (request), "sync.push accepted=A rejected=R conflicts=C" (response, or error when C > 0),
// "sync.push failed TEXT" (error).
class SyncQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int maxFlushPasses = 100;

    // `store` and `api` must outlive the queue (the composition root builds them first).
    // `identity` is run once per push to obtain the installation's client id.
    SyncQueue(SyncQueueStore* store, SyncApi* api, SyncDeviceIdentityLoader identity, AppLogController* log,
              SyncClock clock = systemUtcNow, QObject* parent = nullptr);

    // Queues a command for the character with a new random id, the current time and the base
    // version that follows the character's chain (see SyncQueueStore::enqueueNext), logs it and
    // returns it. Nothing is pushed. Fails while the character has a rejected or conflicting
    // command ("Character ID has an unresolved sync outcome."), storing and logging nothing; a
    // payload that is not a JSON object is an ArgumentFailure.
    [[nodiscard]] QCoro::Task<SyncCommand> enqueue(Json payload, qint64 serverVersion, qint64 characterId,
                                                   SyncCommandType type);

    // One push of the next batch (the head of each unblocked chain, at most 100). A failure of the
    // push request or of applying its answer is counted on every sent command and comes back as
    // `failed`; a failure of reading the batch, loading the identity or recording a failed push
    // is thrown.
    [[nodiscard]] QCoro::Task<SyncFlushResult> flushOnce();

    // Pushes until the queue is drained: at most 100 passes, ending after a pass that was not
    // `completed` or whose answer accepted nothing. Failed pushes end it quietly; other failures
    // are thrown.
    [[nodiscard]] QCoro::Task<> flushPending();

    [[nodiscard]] QCoro::Task<> discardChainFrom(QString commandId);
    [[nodiscard]] QCoro::Task<> rebaseChainFrom(QString commandId);

    [[nodiscard]] bool isRunning() const noexcept { return m_running; }

Q_SIGNALS:
    // A push the server answered accepted these commands (never empty), whoever asked for the push:
    // a screen showing one of their characters learns its new server version from it.
    void commandsAccepted(const QList<SyncAcceptedCommand>& accepted);

private:
    class RunningGuard;

    void log(const QString& message, AppLogKind kind) const;

    SyncQueueStore* m_store;
    SyncApi* m_api;
    SyncDeviceIdentityLoader m_identity;
    QPointer<AppLogController> m_log;
    SyncClock m_clock;
    bool m_running = false;
};
