#pragma once

#include <cstdint>
#include <optional>
#include <string>

class DevDatabase;

// Sync commands the server accepted, per user, so that a command pushed again (its answer was lost
// on the way back) is answered with the version it produced instead of being applied twice.
// Refused commands are not recorded: the client may rebase and send them again under the same id.
// Every method expects the database lock to be held by the caller.
class DevSyncLog {
public:
    struct Accepted {
        std::int64_t targetId = 0;
        std::int64_t baseVersion = 0;
        std::int64_t newVersion = 0;
    };

    explicit DevSyncLog(DevDatabase& database);

    [[nodiscard]] std::optional<Accepted> find(std::int64_t userId, const std::string& commandId);
    void record(std::int64_t userId, const std::string& commandId, const std::string& type, const Accepted& accepted,
                const std::string& clientId);

private:
    DevDatabase& m_database;
};
