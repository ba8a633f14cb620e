#pragma once

#include "dev_json.h"

#include <cstdint>
#include <string>

class DevDatabase;

// The character endpoints of one user: the roster, one character, deletion and the freeform edit.
// Another user's character answers exactly like a missing one (404).
class DevCharacterService {
public:
    explicit DevCharacterService(DevDatabase& database);

    [[nodiscard]] Json list(std::int64_t userId);
    [[nodiscard]] Json detail(std::int64_t userId, std::int64_t characterId);
    [[nodiscard]] Json remove(std::int64_t userId, std::int64_t characterId);
    // Checks "expected_version" against the stored version (a mismatch is 422 with
    // "CHARACTER_VERSION_MISMATCH"), applies the edit and raises the version by one.
    // The edit is recorded in the character's history as coming from `deviceName`.
    [[nodiscard]] Json freeform(std::int64_t userId, std::int64_t characterId, const Json& body,
                                const std::string& deviceName = {});

private:
    DevDatabase& m_database;
};
