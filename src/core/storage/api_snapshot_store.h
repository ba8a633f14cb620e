#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppDatabase;

// The last successful answer of each cached read, as JSON objects keyed by the repositories'
// cache keys (table `api_snapshots`). Snapshots never expire; a newer answer replaces one.
class ApiSnapshotStore {
public:
    using Clock = std::function<QDateTime()>;

    // `database` must outlive the store. `clock` gives "now" for `updated_at` (UTC by default).
    explicit ApiSnapshotStore(AppDatabase* database, Clock clock = {});

    // The object stored under `cacheKey`; nothing when there is no snapshot or it is not an
    // object. A stored text that is not JSON fails with a FormatFailure.
    QCoro::Task<std::optional<Json>> get(QString cacheKey);
    // Creates or replaces the snapshot under `cacheKey`, dated now, in one statement.
    QCoro::Task<> put(QString cacheKey, Json payload);
    // Deletes the snapshot under `cacheKey`, if any.
    QCoro::Task<> remove(QString cacheKey);

private:
    AppDatabase* m_database;
    Clock m_clock;
};
