/*
 * Translates between ApiSnapshot and its database row; the column list in info(), the list from
 * values() and the indexes in read() must keep one order: key, payload, date.
 */
#include "core/storage/api_snapshots_table.h"

const TableInfo& ApiSnapshotsTable::info()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const TableInfo table{
        QStringLiteral("api_snapshots"),
        {QStringLiteral("cache_key"), QStringLiteral("payload_json"), QStringLiteral("updated_at")},
        {QStringLiteral("cache_key")},
        QStringLiteral("CREATE TABLE IF NOT EXISTS api_snapshots ("
                       "cache_key TEXT NOT NULL, "
                       "payload_json TEXT NOT NULL, "
                       "updated_at INTEGER NOT NULL, "
                       "PRIMARY KEY (cache_key))"),
    };
    return table;
}

QVariantList ApiSnapshotsTable::values(const Row& row)
{
    return {toSqlValue(row.cacheKey), toSqlValue(row.payloadJson), toSqlValue(row.updatedAt)};
}

ApiSnapshotsTable::Row ApiSnapshotsTable::read(const SqlRow& columns)
{
    Row row;
    row.cacheKey = fromSqlColumn<QString>(columns, 0);
    row.payloadJson = fromSqlColumn<QString>(columns, 1);
    row.updatedAt = fromSqlColumn<QDateTime>(columns, 2);
    return row;
}
