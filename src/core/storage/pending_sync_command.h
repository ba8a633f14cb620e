#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One stored row of the offline command queue (table `pending_sync_commands`). Times are UTC with
// whole seconds once they have been through the database.
//
// Built field by field. The declared constructor keeps it from being an aggregate: GCC 12 destroys
// the members of a braced aggregate temporary twice when it is written inside a co_await
// expression, and a type that cannot be brace-initialised member-wise cannot fall into that.
struct PendingSyncCommand {
    PendingSyncCommand() = default;

    QString commandId;
    QDateTime createdAt;
    qint64 targetId = 0;
    qint64 baseVersion = 0;
    QString type;
    QString payloadJson;
    // The same defaults as the table's, so a new row built here stores what an insert without
    // these columns would.
    QString status = QStringLiteral("pending");
    qint64 attemptCount = 0;
    std::optional<QDateTime> lastAttemptAt;
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
    std::optional<qint64> serverVersion;
    QDateTime insertedAt;

    bool operator==(const PendingSyncCommand& other) const = default;
};
