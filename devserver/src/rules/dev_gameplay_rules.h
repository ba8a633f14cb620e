#pragma once

#include "dev_json.h"
#include "rules/dev_command_rejection.h"

#include <optional>
#include <string>

// The gameplay commands of the sync push and their effect on a stored character state.
//
// Payloads are checked in two steps: `validate` looks at the payload alone (types and required
// members; a fault is "INVALID_PAYLOAD"), `apply` changes a copy of the state and may still refuse
// because of the character (an item that is not in the inventory). Numbers of the right type but
// outside their range are clamped, as the sheet does. The caller stores the copy only when
// nothing was refused, so a command is never half applied.
class DevGameplayRules {
public:
    [[nodiscard]] static bool isKnownType(const std::string& type);
    [[nodiscard]] static std::optional<DevCommandRejection> validate(const std::string& type, const Json& payload);
    [[nodiscard]] static std::optional<DevCommandRejection> apply(const std::string& type, const Json& payload,
                                                                  Json& state);

private:
    [[nodiscard]] static std::optional<DevCommandRejection> validateGameplay(const Json& payload);
    [[nodiscard]] static std::optional<DevCommandRejection> validateItemPayload(const Json& payload,
                                                                                bool requireSource);
    static void applyGameplay(const Json& payload, Json& state);
    static void applyRest(const std::string& type, Json& state);
    [[nodiscard]] static std::optional<DevCommandRejection> applyToggle(const Json& payload, Json& state);
    [[nodiscard]] static std::optional<DevCommandRejection> applyAddItem(const Json& payload, Json& state);
    [[nodiscard]] static std::optional<DevCommandRejection> applyRemoveItem(const Json& payload, Json& state);
};
