#pragma once

#include "dev_json.h"

#include <cstdint>
#include <string>

class DevDatabase;

// The sync push: commands of one user, each answered on its own, in order, as accepted, rejected
// or in conflict.
//
// For each command: an id this user already pushed and the server accepted is accepted again
// ("idempotent") with the version it produced; a malformed command or payload is rejected with
// "INVALID_PAYLOAD"; a missing or foreign target with "CHARACTER_NOT_FOUND"; a base version other
// than the character's version is a conflict carrying "server_version"; otherwise the command is
// applied in one transaction that raises the version by exactly one and records the command.
class DevSyncService {
public:
    static constexpr std::size_t maxCommands = 100;

    explicit DevSyncService(DevDatabase& database);

    // `tokenDevice` is the device name the request's token was issued to: an applied command is
    // recorded in the character's history with the push's own "device_name", or that one.
    [[nodiscard]] Json push(std::int64_t userId, const Json& body, const std::string& tokenDevice = {});

private:
    struct Outcome {
        enum class Kind { Accepted, Rejected, Conflict } kind;
        Json body;
    };

    struct Origin {
        std::string clientId;
        std::string deviceName;
    };

    [[nodiscard]] Outcome handle(std::int64_t userId, const Json& command, const Origin& origin);

    DevDatabase& m_database;
};
