#pragma once

#include "core/storage/live_query.h"
#include "core/storage/pending_sync_command.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_command.h"
#include "core/sync/sync_push_result.h"
#include "core/sync/sync_queue_status.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

class AppDatabase;
class Transaction;

// The database side of the offline command queue (table `pending_sync_commands`,
// syncQueueStoreProvider).
//
// A character's chain is its rows in the order they were queued: `inserted_at`, then the order of
// insertion for rows of the same second (the stored times have one-second resolution, and many
// commands can be queued within one second). Each operation runs as one job on the database worker
// and, where it writes several rows, as one transaction: it happens whole or not at all.
class SyncQueueStore {
public:
    static constexpr int maxBatchSize = 100;

    explicit SyncQueueStore(AppDatabase* database, SyncClock clock = systemUtcNow);

    // Stores a new "pending" row for `command`, inserted now. A row with the same command id stays
    // as it is; nothing fails.
    [[nodiscard]] QCoro::Task<> enqueue(SyncCommand command) const;

    // The base version of a new command of `characterId`: `serverVersion` when nothing is queued for
    // it, else the larger of `serverVersion` and the highest queued base version plus one.
    // StateFailure "Character <id> has an unresolved sync outcome." while any of its rows is not
    // "pending".
    [[nodiscard]] QCoro::Task<qint64> nextBaseVersion(qint64 serverVersion, qint64 characterId) const;

    // nextBaseVersion and enqueue as one step: the command (with the given id, creation time, type
    // and payload) is stored with the base version that follows the character's chain, and
    // returned. Nothing can be queued for the character in between, so two commands made in quick
    // succession never share a base version even when their callers do not wait for each other.
    // Fails like nextBaseVersion, storing nothing.
    [[nodiscard]] QCoro::Task<SyncCommand> enqueueNext(QString commandId, QDateTime createdAt, qint64 serverVersion,
                                                       qint64 characterId, SyncCommandType type, Json payload) const;

    // The next push: the head of each unblocked character's chain among the "pending" rows, at most
    // 100, in creation order (then insertion order). A stored row of an unknown type fails it with
    // "Unsupported sync command type: " and the type.
    [[nodiscard]] QCoro::Task<QList<SyncCommand>> nextBatch() const;

    // A push of these commands failed without an answer: each existing row gets one more attempt,
    // the time of it and the failure's text. Status, error code and server version stay; a
    // transport failure never makes a command terminal.
    [[nodiscard]] QCoro::Task<> markAttemptFailed(QStringList commandIds, std::exception_ptr failure) const;

    // The server's answer: accepted rows deleted, rejected ones "rejected" and conflicts "conflict"
    // with the server's reason, message and version. Rows named nowhere stay as they were.
    [[nodiscard]] QCoro::Task<> applyPushResult(SyncPushResult result) const;

    // Deletes the row `commandId` and every row of its character queued after it, whatever their
    // status. Rows of the chain queued before it stay, even within the same second. A missing row:
    // nothing happens.
    [[nodiscard]] QCoro::Task<> discardChainFrom(QString commandId) const;

    // Re-bases the chain of a conflict onto the server's version: the row and every row of its
    // character queued after it get base versions counting up from the conflict's server version,
    // in chain order, and become "pending" with attempts, times, errors and server version cleared.
    // StateFailure "Only a version conflict can be rebased." unless the row exists, is a
    // "conflict" and has a server version; then nothing changes.
    [[nodiscard]] QCoro::Task<> rebaseChainFrom(QString commandId) const;

    // Every row, oldest insertion first, read again after each change of the table.
    [[nodiscard]] std::shared_ptr<LiveQuery<PendingSyncCommand>> watchAll() const;

private:
    template <typename Body> QCoro::Task<std::invoke_result_t<Body&, Transaction&>> inTransaction(Body body) const;

    static void markTerminal(Transaction& tx, const QString& commandId, const QString& reason,
                             const std::optional<QString>& message, std::optional<qint64> serverVersion,
                             SyncQueueStatus status, const QDateTime& now);
    static qint64 computeNextBaseVersion(Transaction& tx, qint64 serverVersion, qint64 characterId);
    static PendingSyncCommand toRow(const SyncCommand& command, const QDateTime& insertedAt);
    static QList<SyncCommand> collectBatch(Transaction& tx);
    static QList<PendingSyncCommand> chainFrom(Transaction& tx, const PendingSyncCommand& row);
    static void removeRows(Transaction& tx, const QStringList& commandIds);
    static SyncCommand toDomain(const PendingSyncCommand& row);

    QPointer<AppDatabase> m_database;
    SyncClock m_clock;
};
