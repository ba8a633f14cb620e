/*
 * Keeps one JSON object per cache key as text in a database row. The SQL runs on the worker of
 * AppDatabase and is awaited here, while parsing and serialising happen in these coroutines, on
 * the caller's side.
 */
#include "core/storage/api_snapshot_store.h"

#include "core/errors/app_exception.h"
#include "core/storage/api_snapshots_table.h"
#include "core/storage/app_database.h"

ApiSnapshotStore::ApiSnapshotStore(AppDatabase* database, Clock clock)
    : m_database(database)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

// The key is taken by value so that it lives in the coroutine frame: the error text still needs it
// after the await.
QCoro::Task<std::optional<Json>> ApiSnapshotStore::get(QString cacheKey)
{
    const std::optional<ApiSnapshot> row =
        co_await m_database->selectOne<ApiSnapshotsTable>(ApiSnapshotsTable::cacheKey.equals(cacheKey));
    if (!row) {
        co_return std::nullopt;
    }
    Json decoded;
    try {
        decoded = Json::parse(row->payloadJson.toStdString());
    } catch (const Json::parse_error& error) {
        throw FormatFailure(QStringLiteral("The cached snapshot \"%1\" is not valid JSON: %2")
                                .arg(cacheKey, QString::fromUtf8(error.what())));
    }
    // Valid JSON such as [1,2] or null ends here and counts as no snapshot, so CacheFallback then
    // fails with its offline message.
    if (!decoded.is_object()) {
        co_return std::nullopt;
    }
    co_return decoded;
}

QCoro::Task<> ApiSnapshotStore::put(QString cacheKey, Json payload)
{
    // Answers come from the JSON decoder and are valid UTF-8; should one not be, a replacement
    // character is stored rather than failing the read that is caching it.
    ApiSnapshot row{cacheKey, QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace)),
                    m_clock()};
    co_await m_database->insert<ApiSnapshotsTable>(std::move(row), InsertMode::OrUpdate);
}

QCoro::Task<> ApiSnapshotStore::remove(QString cacheKey)
{
    co_await m_database->remove<ApiSnapshotsTable>(ApiSnapshotsTable::cacheKey.equals(cacheKey));
}
