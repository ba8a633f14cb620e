#pragma once

#include "store/dev_character_row.h"

#include <optional>
#include <vector>

class DevDatabase;

// Characters of all users. Every method expects the database lock to be held by the caller.
class DevCharacterStore {
public:
    explicit DevCharacterStore(DevDatabase& database);

    // A new character at version 1.
    [[nodiscard]] std::int64_t create(std::int64_t userId, const Json& state);
    // The character when it exists and belongs to the user; another user's character is as
    // absent as a missing one.
    [[nodiscard]] std::optional<DevCharacterRow> findOwned(std::int64_t userId, std::int64_t id);
    [[nodiscard]] std::vector<DevCharacterRow> listForUser(std::int64_t userId);
    // Writes the state with the version raised by one; returns the new version.
    std::int64_t saveNextVersion(const DevCharacterRow& row, const Json& state);
    void remove(std::int64_t id);

private:
    DevDatabase& m_database;
};
