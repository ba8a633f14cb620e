#pragma once

#include <QString>

// The status column of a queued command. `pending` is the initial status: waiting to be sent (or
// sent without a usable answer). The two terminal outcomes block their character until the user
// resolves them.
enum class SyncQueueStatus { pending, rejected, conflict };

// The text stored in the status column: "pending", "rejected", "conflict".
[[nodiscard]] QString syncQueueStatusName(SyncQueueStatus status);
