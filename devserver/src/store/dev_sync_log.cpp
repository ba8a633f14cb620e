/*
 * Writes accepted sync commands to a table and looks them up by user and command id together, so
 * the same command id from two users stays two separate entries. record inserts without looking
 * first, and the type, client id and time it stores are not part of what find returns.
 */
#include "store/dev_sync_log.h"

#include "dev_json.h"
#include "store/dev_database.h"

using namespace devjson;

DevSyncLog::DevSyncLog(DevDatabase& database)
    : m_database(database)
{
}

std::optional<DevSyncLog::Accepted> DevSyncLog::find(std::int64_t userId, const std::string& commandId)
{
    auto statement = m_database.prepare(
        "SELECT target_id, base_version, new_version FROM sync_commands WHERE user_id = ? AND command_id = ?");
    statement.bindInt(1, userId).bindText(2, commandId);
    if (!statement.step()) {
        return std::nullopt;
    }
    // The order follows both the SELECT and the fields of Accepted. All three are 64-bit integers,
    // so a swap would compile and silently mix up the versions.
    return Accepted{statement.integer(0), statement.integer(1), statement.integer(2)};
}

void DevSyncLog::record(std::int64_t userId, const std::string& commandId, const std::string& type,
                        const Accepted& accepted, const std::string& clientId)
{
    m_database
        .prepare("INSERT INTO sync_commands (user_id, command_id, target_id, type, base_version, new_version, "
                 "client_id, applied_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bindInt(1, userId)
        .bindText(2, commandId)
        .bindInt(3, accepted.targetId)
        .bindText(4, type)
        .bindInt(5, accepted.baseVersion)
        .bindInt(6, accepted.newVersion)
        .bindText(7, clientId)
        .bindInt(8, nowSeconds())
        .run();
}
