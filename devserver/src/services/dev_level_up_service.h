#pragma once

#include "dev_json.h"

#include <cstdint>
#include <string>

class DevDatabase;

// The level-up endpoints of one user's character: its level-up state, and the answer to the
// current step checked against the character's version. Another user's character answers exactly
// like a missing one (404).
class DevLevelUpService {
public:
    explicit DevLevelUpService(DevDatabase& database);

    // {"level_up": {...}}.
    [[nodiscard]] Json state(std::int64_t userId, std::int64_t characterId);
    // Body {"expected_version", "step", "payload"}. A stale version answers 409 with the fresh state
    // under "error" → "level_up"; an answer that does not fit answers 422; an accepted one raises the
    // version by one and answers the new state. The finished level-up is applied in the same
    // transaction, and the character's "level_up_available" notifications up to its new level are
    // marked read. The steps before the last change nothing on the sheet and leave no history.
    // The finished level-up is recorded in the character's history as coming from `deviceName`.
    [[nodiscard]] Json submit(std::int64_t userId, std::int64_t characterId, const Json& body,
                              const std::string& deviceName = {});

private:
    DevDatabase& m_database;
};
