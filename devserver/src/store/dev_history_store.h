#pragma once

#include "dev_json.h"

#include <cstdint>
#include <optional>
#include <string>

class DevDatabase;

// The change history of characters (table character_history). Every method expects the database
// lock to be held by the caller; `record` belongs in the transaction of the change it describes,
// so that a change and its entry are written together or not at all.
class DevHistoryStore {
public:
    struct Entry {
        std::int64_t characterId = 0;
        std::int64_t userId = 0;
        // A sync command's type, "freeform" or "level_up".
        std::string type;
        std::optional<std::string> commandId;
        Json payload = Json::object();
        // [{"field", "from", "to", ...}], see DevHistoryChanges.
        Json changes = Json::array();
        std::string clientId;
        std::string deviceName;
        std::int64_t versionBefore = 0;
        std::int64_t versionAfter = 0;
    };

    explicit DevHistoryStore(DevDatabase& database);

    void record(const Entry& entry);
    [[nodiscard]] std::int64_t count(std::int64_t characterId);
    // Entries of the character, newest first, as the JSON objects of the history answer.
    [[nodiscard]] Json page(std::int64_t characterId, std::int64_t offset, std::int64_t limit);

private:
    DevDatabase& m_database;
};
