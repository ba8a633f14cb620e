#pragma once

#include "dev_json.h"

#include <cstdint>
#include <optional>
#include <string>

class DevDatabase;

// The change history of one character, for its owner: pages of entries, newest first, as
// {"data": [...], "meta": {"current_page", "per_page", "total", "last_page"}}. Another user's
// character answers exactly like a missing one (404). `page` counts from 1 and `per_page` is 1 to
// 100 (20 when not given); anything else is 422 with the parameter named.
class DevHistoryService {
public:
    static constexpr std::int64_t defaultPerPage = 20;
    static constexpr std::int64_t maxPerPage = 100;

    explicit DevHistoryService(DevDatabase& database);

    [[nodiscard]] Json page(std::int64_t userId, std::int64_t characterId, const std::optional<std::string>& pageText,
                            const std::optional<std::string>& perPageText);

private:
    DevDatabase& m_database;
};
