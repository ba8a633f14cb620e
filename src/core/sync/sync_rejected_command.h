#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

// A command the server refused for good. Its character stays blocked until the user discards it.
struct SyncRejectedCommand {
    QString commandId;                          // "command_id"; empty when absent
    QString reason = QStringLiteral("UNKNOWN"); // "reason": the server's reason code
    std::optional<QString> message;             // "message"
    std::optional<qint64> serverVersion;        // "server_version"; nothing when absent or null

    // Never fails: anything that is not an object reads as an empty object.
    [[nodiscard]] static SyncRejectedCommand fromJson(const Json& json);

    bool operator==(const SyncRejectedCommand& other) const = default;
};
