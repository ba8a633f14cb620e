#pragma once

#include "core/json/json.h"
#include "core/sync/sync_accepted_command.h"
#include "core/sync/sync_conflict.h"
#include "core/sync/sync_rejected_command.h"

#include <QList>

// The server's answer to a push, per command. A command named in none of the lists stays queued
// as it was and goes out again with a later push.
struct SyncPushResult {
    QList<SyncAcceptedCommand> accepted; // "accepted"
    QList<SyncRejectedCommand> rejected; // "rejected"
    QList<SyncConflict> conflicts;       // "conflicts"

    // Never fails: a missing member or one that is not a list gives an empty list; an element
    // that is not an object reads as an empty object (with the defaults of its type).
    [[nodiscard]] static SyncPushResult fromJson(const Json& json);

    [[nodiscard]] bool isEmpty() const noexcept
    {
        return accepted.isEmpty() && rejected.isEmpty() && conflicts.isEmpty();
    }

    bool operator==(const SyncPushResult& other) const = default;
};
