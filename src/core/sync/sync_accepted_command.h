#pragma once

#include "core/json/json.h"

#include <QString>

// A command the server applied (or had already applied). The sheet adopts `newVersion`.
struct SyncAcceptedCommand {
    QString commandId;     // "command_id"; empty when absent, which matches no queued command
    qint64 targetId = 0;   // "target_id"
    qint64 newVersion = 0; // "new_version": the character's version after the command

    // Never fails: anything that is not an object reads as an empty object.
    [[nodiscard]] static SyncAcceptedCommand fromJson(const Json& json);

    bool operator==(const SyncAcceptedCommand& other) const = default;
};
