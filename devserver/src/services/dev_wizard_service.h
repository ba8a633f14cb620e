#pragma once

#include "dev_json.h"

#include <cstdint>

class DevDatabase;

// The character creation wizard's endpoints for one user. A draft is one of the user's characters
// whose status is the step it waits for (see DevWizardRules); it is listed in the roster like any
// character, as unfinished. Another user's draft answers exactly like a missing one (404); a
// finished character refuses further steps with 409.
class DevWizardService {
public:
    explicit DevWizardService(DevDatabase& database);

    [[nodiscard]] static Json bootstrap();
    // {"draft": the user's newest unfinished draft, or null}.
    [[nodiscard]] Json current(std::int64_t userId);
    // Creates a draft at its first step: {"draft"}.
    [[nodiscard]] Json start(std::int64_t userId, const Json& body);
    // Submits the current step ({"step", "payload"}); the advanced draft: {"draft"}.
    [[nodiscard]] Json submit(std::int64_t userId, std::int64_t characterId, const Json& body);

private:
    DevDatabase& m_database;
};
