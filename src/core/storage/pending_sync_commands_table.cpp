/*
 * Maps a PendingSyncCommand to and from its table row by position. The column list in info(), the
 * value list in values() and the indexes in read() share one order, from command_id at 0 to
 * inserted_at at 12. Nothing checks that they agree, so a column that is added, moved or removed
 * must change in all three, and in the CREATE TABLE text as well.
 */
#include "core/storage/pending_sync_commands_table.h"

const TableInfo& PendingSyncCommandsTable::info()
{
    // Built once, on the first call, and then shared, so the returned reference stays valid
    // between calls. IF NOT EXISTS leaves a table that is already in the file untouched: editing
    // this text alone does not change an existing database.
    static const TableInfo table{
        QStringLiteral("pending_sync_commands"),
        {QStringLiteral("command_id"), QStringLiteral("created_at"), QStringLiteral("target_id"),
         QStringLiteral("base_version"), QStringLiteral("type"), QStringLiteral("payload_json"),
         QStringLiteral("status"), QStringLiteral("attempt_count"), QStringLiteral("last_attempt_at"),
         QStringLiteral("error_code"), QStringLiteral("error_message"), QStringLiteral("server_version"),
         QStringLiteral("inserted_at")},
        {QStringLiteral("command_id")},
        QStringLiteral("CREATE TABLE IF NOT EXISTS pending_sync_commands ("
                       "command_id TEXT NOT NULL, "
                       "created_at INTEGER NOT NULL, "
                       "target_id INTEGER NOT NULL, "
                       "base_version INTEGER NOT NULL, "
                       "type TEXT NOT NULL, "
                       "payload_json TEXT NOT NULL, "
                       "status TEXT NOT NULL DEFAULT 'pending', "
                       "attempt_count INTEGER NOT NULL DEFAULT 0, "
                       "last_attempt_at INTEGER NULL, "
                       "error_code TEXT NULL, "
                       "error_message TEXT NULL, "
                       "server_version INTEGER NULL, "
                       "inserted_at INTEGER NOT NULL, "
                       "PRIMARY KEY (command_id))"),
    };
    return table;
}

QVariantList PendingSyncCommandsTable::values(const Row& row)
{
    // Status and attemptCount are always among the values, so the table's DEFAULTs only matter to
    // an insert that leaves those columns out.
    return {toSqlValue(row.commandId),   toSqlValue(row.createdAt),    toSqlValue(row.targetId),
            toSqlValue(row.baseVersion), toSqlValue(row.type),         toSqlValue(row.payloadJson),
            toSqlValue(row.status),      toSqlValue(row.attemptCount), toSqlValue(row.lastAttemptAt),
            toSqlValue(row.errorCode),   toSqlValue(row.errorMessage), toSqlValue(row.serverVersion),
            toSqlValue(row.insertedAt)};
}

PendingSyncCommandsTable::Row PendingSyncCommandsTable::read(const SqlRow& columns)
{
    Row row;
    row.commandId = fromSqlColumn<QString>(columns, 0);
    row.createdAt = fromSqlColumn<QDateTime>(columns, 1);
    row.targetId = fromSqlColumn<qint64>(columns, 2);
    row.baseVersion = fromSqlColumn<qint64>(columns, 3);
    row.type = fromSqlColumn<QString>(columns, 4);
    row.payloadJson = fromSqlColumn<QString>(columns, 5);
    row.status = fromSqlColumn<QString>(columns, 6);
    row.attemptCount = fromSqlColumn<qint64>(columns, 7);
    // Columns 8 to 11 are the ones declared NULL in the table and optional in the row, hence the
    // OrNull reads: a command without an attempt keeps lastAttemptAt unset.
    row.lastAttemptAt = fromSqlColumnOrNull<QDateTime>(columns, 8);
    row.errorCode = fromSqlColumnOrNull<QString>(columns, 9);
    row.errorMessage = fromSqlColumnOrNull<QString>(columns, 10);
    row.serverVersion = fromSqlColumnOrNull<qint64>(columns, 11);
    row.insertedAt = fromSqlColumn<QDateTime>(columns, 12);
    return row;
}
