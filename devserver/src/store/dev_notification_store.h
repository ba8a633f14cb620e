#pragma once

#include "dev_json.h"

#include <cstdint>
#include <optional>
#include <vector>

class DevDatabase;

// Per-user notification inbox, newest first by id. Every method expects the database lock to be
// held by the caller.
class DevNotificationStore {
public:
    explicit DevNotificationStore(DevDatabase& database);

    // A notification that occurs now, unread.
    std::int64_t add(std::int64_t userId, const std::string& type, const Json& data);
    // A notification of another time (seconds since the epoch), read at `readAt` when given.
    std::int64_t addAt(std::int64_t userId, const std::string& type, const Json& data, std::int64_t occurredAt,
                       std::optional<std::int64_t> readAt = std::nullopt);
    // Up to `limit` notifications of the user with an id below `beforeId` (all when absent),
    // newest first, as answer objects.
    [[nodiscard]] std::vector<Json> page(std::int64_t userId, std::optional<std::int64_t> beforeId, int limit);
    [[nodiscard]] bool hasOlderThan(std::int64_t userId, std::int64_t id);
    [[nodiscard]] std::int64_t unreadCount(std::int64_t userId);
    [[nodiscard]] std::optional<Json> find(std::int64_t userId, std::int64_t id);
    // Sets the read time unless it is set already.
    void markRead(std::int64_t userId, std::int64_t id);

    // Adds the "level_up_available" notification when a change gave the character more pending
    // level-ups than it had.
    void notifyLevelUpIfGained(std::int64_t userId, std::int64_t characterId, const Json& before, const Json& after);

private:
    DevDatabase& m_database;
};
