#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

// A command whose base version did not match the character on the server. The user may rebase its
// chain onto `serverVersion` or discard it.
struct SyncConflict {
    QString commandId;                          // "command_id"; empty when absent
    QString reason = QStringLiteral("UNKNOWN"); // "reason"
    qint64 serverVersion = 0;                   // "server_version": the character's version on the server
    std::optional<QString> message;             // "message"

    // Never fails: anything that is not an object reads as an empty object.
    [[nodiscard]] static SyncConflict fromJson(const Json& json);

    bool operator==(const SyncConflict& other) const = default;
};
