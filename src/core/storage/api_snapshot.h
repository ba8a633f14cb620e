#pragma once

#include <QDateTime>
#include <QString>

// One cached answer body (table `api_snapshots`): the JSON text stored under a repository's key.
// (Constructors rather than an aggregate; see PendingSyncCommand.)
struct ApiSnapshot {
    ApiSnapshot() = default;
    ApiSnapshot(QString key, QString payload, QDateTime updated)
        : cacheKey(std::move(key))
        , payloadJson(std::move(payload))
        , updatedAt(std::move(updated))
    {
    }

    QString cacheKey;
    QString payloadJson;
    QDateTime updatedAt;

    bool operator==(const ApiSnapshot& other) const = default;
};
