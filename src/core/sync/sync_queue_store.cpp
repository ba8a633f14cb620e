#include "core/sync/sync_queue_store.h"

#include "core/errors/app_exception.h"
#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"

#include <QSet>

#include <limits>

namespace {

using Commands = PendingSyncCommandsTable;

// Bound values per IN list, well below SQLite's smallest limit on parameters of one statement.
constexpr int idsPerStatement = 500;

template <typename T> QCoro::Task<T> databaseUnavailable()
{
    std::optional<T> none; // only gives the coroutine its return statement; never read
    throw StateFailure(QStringLiteral("The database is closed."));
    co_return std::move(*none);
}

template <> QCoro::Task<> databaseUnavailable<void>()
{
    throw StateFailure(QStringLiteral("The database is closed."));
    co_return;
}

QCoro::Task<> nothingToDo()
{
    co_return;
}

// A character's chain: queued first, first. Within one second the order of insertion decides; a
// command id is a random UUID and says nothing about order.
QList<SqlOrder> chainOrder()
{
    return {Commands::insertedAt.ascending(), Commands::insertionOrder.ascending()};
}

} // namespace

SyncQueueStore::SyncQueueStore(AppDatabase* database, SyncClock clock)
    : m_database(database)
    , m_clock(clock ? std::move(clock) : SyncClock(systemUtcNow))
{
}

template <typename Body>
QCoro::Task<std::invoke_result_t<Body&, Transaction&>> SyncQueueStore::inTransaction(Body body) const
{
    using Result = std::invoke_result_t<Body&, Transaction&>;
    if (!m_database) {
        return databaseUnavailable<Result>();
    }
    // The body is a plain function object holding copies of its arguments; it is copied into the
    // job and runs on the worker.
    return m_database->transaction(body);
}

QCoro::Task<> SyncQueueStore::enqueue(SyncCommand command) const
{
    const PendingSyncCommand row = toRow(command, m_clock());
    return inTransaction([row](Transaction& tx) { tx.insert<Commands>(row, InsertMode::OrIgnore); });
}

PendingSyncCommand SyncQueueStore::toRow(const SyncCommand& command, const QDateTime& insertedAt)
{
    PendingSyncCommand row;
    row.commandId = command.commandId();
    row.createdAt = command.createdAt();
    row.targetId = command.targetId();
    row.baseVersion = command.baseVersion();
    row.type = syncCommandTypeWireName(command.type());
    row.payloadJson = fromStd(command.payload().dump(-1, ' ', false, Json::error_handler_t::replace));
    row.status = syncQueueStatusName(SyncQueueStatus::pending);
    row.attemptCount = 0;
    row.insertedAt = insertedAt;
    return row;
}

QCoro::Task<qint64> SyncQueueStore::nextBaseVersion(qint64 serverVersion, qint64 characterId) const
{
    return inTransaction([serverVersion, characterId](Transaction& tx) {
        return computeNextBaseVersion(tx, serverVersion, characterId);
    });
}

QCoro::Task<SyncCommand> SyncQueueStore::enqueueNext(QString commandId, QDateTime createdAt, qint64 serverVersion,
                                                     qint64 characterId, SyncCommandType type, Json payload) const
{
    const QDateTime now = m_clock();
    return inTransaction([=](Transaction& tx) {
        const qint64 baseVersion = computeNextBaseVersion(tx, serverVersion, characterId);
        SyncCommand command(commandId, createdAt, characterId, baseVersion, type, payload);
        tx.insert<Commands>(toRow(command, now), InsertMode::OrIgnore);
        return command;
    });
}

qint64 SyncQueueStore::computeNextBaseVersion(Transaction& tx, qint64 serverVersion, qint64 characterId)
{
    const QList<PendingSyncCommand> rows = tx.select<Commands>(Commands::targetId.equals(characterId));
    qint64 next = serverVersion;
    for (const PendingSyncCommand& row : rows) {
        if (row.status != syncQueueStatusName(SyncQueueStatus::pending)) {
            throw StateFailure(QStringLiteral("Character %1 has an unresolved sync outcome.").arg(characterId));
        }
        next = std::max(next, row.baseVersion + 1);
    }
    return next;
}

QCoro::Task<QList<SyncCommand>> SyncQueueStore::nextBatch() const
{
    return inTransaction([](Transaction& tx) { return collectBatch(tx); });
}

QList<SyncCommand> SyncQueueStore::collectBatch(Transaction& tx)
{
    QSet<qint64> blocked;
    const QList<QString> terminal{syncQueueStatusName(SyncQueueStatus::rejected),
                                  syncQueueStatusName(SyncQueueStatus::conflict)};
    for (const PendingSyncCommand& row : tx.select<Commands>(Commands::status.isIn(terminal))) {
        blocked.insert(row.targetId);
    }

    const SqlExpr pending = Commands::status.equals(syncQueueStatusName(SyncQueueStatus::pending));
    const QList<SqlOrder> order{Commands::createdAt.ascending(), Commands::insertedAt.ascending(),
                                Commands::insertionOrder.ascending()};
    // The heads of 100 chains are usually among the first few hundred pending rows, so the walk
    // reads a window of rows and widens it (four times each turn) only when the window held too
    // few heads. The rows read in all stay within a constant factor of the last window: the cost
    // grows with the rows the batch needs, never with their square.
    std::optional<int> window = 4 * maxBatchSize;
    for (;;) {
        const QList<PendingSyncCommand> rows = tx.select<Commands>(pending, order, window);
        QList<const PendingSyncCommand*> heads;
        QSet<qint64> inBatch;
        for (const PendingSyncCommand& row : rows) {
            if (blocked.contains(row.targetId) || inBatch.contains(row.targetId)) {
                continue;
            }
            inBatch.insert(row.targetId);
            heads.append(&row);
            if (heads.size() == maxBatchSize) {
                break;
            }
        }
        if (heads.size() == maxBatchSize || !window || rows.size() < *window) {
            QList<SyncCommand> batch;
            batch.reserve(heads.size());
            for (const PendingSyncCommand* row : heads) {
                batch.append(toDomain(*row));
            }
            return batch;
        }
        window = *window <= std::numeric_limits<int>::max() / 4 ? std::optional<int>(*window * 4) : std::nullopt;
    }
}

QCoro::Task<> SyncQueueStore::markAttemptFailed(QStringList commandIds, std::exception_ptr failure) const
{
    if (commandIds.isEmpty()) {
        return nothingToDo();
    }
    const QString text = errorText(failure);
    const QDateTime now = m_clock();
    return inTransaction([commandIds, text, now](Transaction& tx) {
        for (const QString& commandId : commandIds) {
            // A row that went meanwhile (discarded) simply matches nothing.
            tx.update<Commands>({Commands::attemptCount.increment(), Commands::lastAttemptAt.set(now),
                                 Commands::errorMessage.set(text)},
                                Commands::commandId.equals(commandId));
        }
    });
}

QCoro::Task<> SyncQueueStore::applyPushResult(SyncPushResult result) const
{
    const QDateTime now = m_clock();
    return inTransaction([result, now](Transaction& tx) {
        QStringList accepted;
        for (const SyncAcceptedCommand& command : result.accepted) {
            accepted.append(command.commandId);
        }
        removeRows(tx, accepted);
        for (const SyncRejectedCommand& command : result.rejected) {
            markTerminal(tx, command.commandId, command.reason, command.message, command.serverVersion,
                         SyncQueueStatus::rejected, now);
        }
        for (const SyncConflict& conflict : result.conflicts) {
            markTerminal(tx, conflict.commandId, conflict.reason, conflict.message, conflict.serverVersion,
                         SyncQueueStatus::conflict, now);
        }
    });
}

void SyncQueueStore::markTerminal(Transaction& tx, const QString& commandId, const QString& reason,
                                  const std::optional<QString>& message, std::optional<qint64> serverVersion,
                                  SyncQueueStatus status, const QDateTime& now)
{
    // The attempt count stays: it counts failed transports, and this was an answer.
    tx.update<Commands>({Commands::status.set(syncQueueStatusName(status)), Commands::lastAttemptAt.set(now),
                         Commands::errorCode.set(reason), Commands::errorMessage.set(message),
                         Commands::serverVersion.set(serverVersion)},
                        Commands::commandId.equals(commandId));
}

QCoro::Task<> SyncQueueStore::discardChainFrom(QString commandId) const
{
    return inTransaction([commandId](Transaction& tx) {
        const std::optional<PendingSyncCommand> row = tx.selectOne<Commands>(Commands::commandId.equals(commandId));
        if (!row) {
            return;
        }
        QStringList doomed;
        for (const PendingSyncCommand& member : chainFrom(tx, *row)) {
            doomed.append(member.commandId);
        }
        removeRows(tx, doomed);
    });
}

QCoro::Task<> SyncQueueStore::rebaseChainFrom(QString commandId) const
{
    return inTransaction([commandId](Transaction& tx) {
        const std::optional<PendingSyncCommand> row = tx.selectOne<Commands>(Commands::commandId.equals(commandId));
        if (!row || row->status != syncQueueStatusName(SyncQueueStatus::conflict) || !row->serverVersion) {
            throw StateFailure(QStringLiteral("Only a version conflict can be rebased."));
        }
        qint64 baseVersion = *row->serverVersion;
        for (const PendingSyncCommand& member : chainFrom(tx, *row)) {
            tx.update<Commands>({Commands::baseVersion.set(baseVersion),
                                 Commands::status.set(syncQueueStatusName(SyncQueueStatus::pending)),
                                 Commands::attemptCount.set(qint64(0)), Commands::lastAttemptAt.setNull(),
                                 Commands::errorCode.setNull(), Commands::errorMessage.setNull(),
                                 Commands::serverVersion.setNull()},
                                Commands::commandId.equals(member.commandId));
            ++baseVersion;
        }
    });
}

std::shared_ptr<LiveQuery<PendingSyncCommand>> SyncQueueStore::watchAll() const
{
    if (!m_database) {
        using Rows = QList<PendingSyncCommand>;
        // The same shape as a live query of the database: its observers see an error state.
        return std::shared_ptr<LiveQuery<PendingSyncCommand>>(
            new LiveQuery<PendingSyncCommand>(Commands::info().name, [] { return databaseUnavailable<Rows>(); }),
            [](LiveQuery<PendingSyncCommand>* released) { released->deleteLater(); });
    }
    return m_database->watch<Commands>({}, chainOrder());
}

QList<PendingSyncCommand> SyncQueueStore::chainFrom(Transaction& tx, const PendingSyncCommand& row)
{
    // "This row and everything queued after it": its place in the chain, not its second. Rows of
    // the same second that were queued before it keep their place (and their data).
    QList<PendingSyncCommand> chain = tx.select<Commands>(Commands::targetId.equals(row.targetId), chainOrder());
    qsizetype start = 0;
    while (start < chain.size() && chain.at(start).commandId != row.commandId) {
        ++start;
    }
    return chain.mid(start);
}

void SyncQueueStore::removeRows(Transaction& tx, const QStringList& commandIds)
{
    for (qsizetype offset = 0; offset < commandIds.size(); offset += idsPerStatement) {
        tx.remove<Commands>(Commands::commandId.isIn(commandIds.mid(offset, idsPerStatement)));
    }
}

SyncCommand SyncQueueStore::toDomain(const PendingSyncCommand& row)
{
    // Rebuilt through the wire form, so a stored row and a command read from the server follow the
    // same rules (an unknown type fails here, before anything is sent).
    const Json payload = Json::parse(toStd(row.payloadJson), nullptr, false);
    if (payload.is_discarded()) {
        throw FormatFailure(QStringLiteral("The stored payload of sync command %1 is not JSON.").arg(row.commandId));
    }
    Json json = Json::object();
    json["command_id"] = toStd(row.commandId);
    json["created_at"] = toStd(SyncCommand::formatTime(row.createdAt));
    json["target_id"] = row.targetId;
    json["base_version"] = row.baseVersion;
    json["type"] = toStd(row.type);
    json["payload"] = payload;
    return SyncCommand::fromJson(json);
}
