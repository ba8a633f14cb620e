#pragma once

#include "dev_json.h"

#include <cstdint>
#include <optional>
#include <string>

class DevDatabase;

// The notification inbox of one user: pages, newest first, continued with "before_id" (the answer
// names the cursor of the next page in "next_before_id", null on the last page), the count of all
// unread notifications, and marking one read.
class DevNotificationService {
public:
    static constexpr int defaultLimit = 30;
    static constexpr int maxLimit = 100;

    explicit DevNotificationService(DevDatabase& database);

    // `limit` and `beforeId` are the raw query parameters, absent when not given.
    [[nodiscard]] Json page(std::int64_t userId, const std::optional<std::string>& limit,
                            const std::optional<std::string>& beforeId);
    [[nodiscard]] Json markRead(std::int64_t userId, std::int64_t notificationId);

private:
    DevDatabase& m_database;
};
