/*
 * Applies pushed commands to characters one at a time and sorts the outcomes into three lists.
 * push checks the envelope and works out which client and device the commands came from; handle
 * then takes each command through the id check, the replay lookup, the target, the payload and the
 * version, and the first check that fails decides the answer. The database lock is taken per
 * command, so other requests may run between two commands of one push, but not between a command's
 * version check and its commit.
 */
#include "services/dev_sync_service.h"

#include "rules/dev_character_sheet.h"
#include "rules/dev_gameplay_rules.h"
#include "rules/dev_history_changes.h"
#include "services/dev_api_error.h"
#include "store/dev_character_store.h"
#include "store/dev_database.h"
#include "store/dev_history_store.h"
#include "store/dev_notification_store.h"
#include "store/dev_sync_log.h"
#include "store/dev_transaction.h"

using namespace devjson;

namespace {

constexpr std::size_t maxCommandIdLength = 100;

// The version is null for refusals made before the character was read. Refusals by the gameplay
// rules carry it, so the client learns where the server stands.
Json rejected(const std::string& commandId, const Json& targetId, const std::string& reason, const std::string& message,
              std::optional<std::int64_t> serverVersion)
{
    return Json{{"command_id", commandId},
                {"target_id", targetId},
                {"reason", reason},
                {"message", message},
                {"server_version", serverVersion ? Json(*serverVersion) : Json(nullptr)},
                {"idempotent", false}};
}

} // namespace

DevSyncService::DevSyncService(DevDatabase& database)
    : m_database(database)
{
}

Json DevSyncService::push(std::int64_t userId, const Json& body, const std::string& tokenDevice)
{
    const auto commands = body.find("commands");
    if (commands == body.end() || !commands->is_array()) {
        throw DevApiError::validation(Json{{"commands", Json::array({"Передайте список команд."})}});
    }
    // An oversized list is refused whole, before any command has been applied.
    if (commands->size() > maxCommands) {
        throw DevApiError::validation(
            Json{{"commands", Json::array({"За одну синхронизацию можно передать не больше 100 команд."})}});
    }
    const auto client = body.find("client_id");
    Origin origin;
    origin.clientId =
        client != body.end() && client->is_string() ? client->get<std::string>().substr(0, 100) : std::string();
    const auto device = body.find("device_name");
    origin.deviceName =
        device != body.end() && device->is_string() ? trimmed(device->get<std::string>()) : std::string();
    // A blank or overlong name is replaced by the token's device name, not shortened.
    if (origin.deviceName.empty() || utf8Length(origin.deviceName) > 255) {
        origin.deviceName = tokenDevice;
    }

    Json accepted = Json::array();
    Json rejectedList = Json::array();
    Json conflicts = Json::array();
    // Order matters, because a later command sees the versions raised by earlier ones. Two
    // commands for one character at version 5, both with base_version 5: the first raises it to 6,
    // the second is answered as a conflict. To pass, the second must carry 6. Each command commits
    // by itself, so a refusal does not undo those before it.
    for (const auto& command : *commands) {
        auto outcome = handle(userId, command, origin);
        switch (outcome.kind) {
        case Outcome::Kind::Accepted:
            accepted.push_back(std::move(outcome.body));
            break;
        case Outcome::Kind::Rejected:
            rejectedList.push_back(std::move(outcome.body));
            break;
        case Outcome::Kind::Conflict:
            conflicts.push_back(std::move(outcome.body));
            break;
        }
    }
    return Json{{"accepted", accepted}, {"rejected", rejectedList}, {"conflicts", conflicts}};
}

DevSyncService::Outcome DevSyncService::handle(std::int64_t userId, const Json& command, const Origin& origin)
{
    using Kind = Outcome::Kind;
    if (!command.is_object()) {
        return {Kind::Rejected,
                rejected("", nullptr, "INVALID_PAYLOAD", "Команда должна быть JSON-объектом.", std::nullopt)};
    }
    // The contains check comes first because the const operator[] requires the key to exist; a
    // missing key becomes a null value, which the type checks below treat like a wrong one.
    const Json& idValue = command.contains("command_id") ? command["command_id"] : Json();
    const std::string commandId = idValue.is_string() ? idValue.get<std::string>() : std::string();
    // Read before the id is checked, so that even a refusal for a bad command_id can name its
    // target.
    const auto targetId = jsonIntegerMember(command, "target_id");
    const Json targetJson = targetId ? Json(*targetId) : Json(nullptr);
    if (commandId.empty() || commandId.size() > maxCommandIdLength) {
        return {Kind::Rejected, rejected(commandId.substr(0, maxCommandIdLength), targetJson, "INVALID_PAYLOAD",
                                         "У команды нет корректного command_id.", std::nullopt)};
    }

    // Everything from here to the commit is one step for the other requests: the version that is
    // checked is the version that is raised.
    auto lock = m_database.lock();
    DevSyncLog log(m_database);
    // The replay lookup has to come before the version check. A command applied at base 5 left the
    // character at 6; when the client resends it after losing the answer, it still says base 5 and
    // would otherwise conflict. The match is by user and id alone, and the answer comes from the
    // log, not from the repeated command. Refused and conflicting commands are not logged, so
    // their ids can be sent again.
    if (const auto seen = log.find(userId, commandId)) {
        return {Kind::Accepted, Json{{"command_id", commandId},
                                     {"target_id", seen->targetId},
                                     {"new_version", seen->newVersion},
                                     {"idempotent", true},
                                     {"rebased", false},
                                     {"previous_server_version", seen->baseVersion}}};
    }

    const Json& targetType = command.contains("target_type") ? command["target_type"] : Json();
    // An absent or null target_type counts as a character.
    if (!targetType.is_null() && targetType != "character") {
        return {Kind::Rejected, rejected(commandId, targetJson, "UNSUPPORTED_TARGET",
                                         "Команды принимаются только для персонажей.", std::nullopt)};
    }
    const Json& typeValue = command.contains("type") ? command["type"] : Json();
    const auto baseVersion = jsonIntegerMember(command, "base_version");
    if (!targetId || !typeValue.is_string() || !baseVersion) {
        return {Kind::Rejected, rejected(commandId, targetJson, "INVALID_PAYLOAD",
                                         "У команды должны быть target_id, base_version и type.", std::nullopt)};
    }
    const std::string type = typeValue.get<std::string>();
    if (!DevGameplayRules::isKnownType(type)) {
        return {Kind::Rejected, rejected(commandId, targetJson, "UNSUPPORTED_COMMAND",
                                         "Команда " + type + " не поддерживается.", std::nullopt)};
    }

    DevCharacterStore characters(m_database);
    // The search is limited to this user's characters, so a foreign id is answered like a missing
    // one.
    const auto row = characters.findOwned(userId, *targetId);
    if (!row) {
        return {Kind::Rejected,
                rejected(commandId, targetJson, "CHARACTER_NOT_FOUND", "Персонаж не найден.", std::nullopt)};
    }
    const Json payload =
        command.contains("payload") && !command["payload"].is_null() ? command["payload"] : Json::object();
    // Checked before the version, so a malformed payload with a stale base is rejected, not
    // reported as a conflict.
    if (const auto refusal = DevGameplayRules::validate(type, payload)) {
        return {Kind::Rejected, rejected(commandId, targetJson, refusal->reason, refusal->message, row->version)};
    }
    // Any difference is a conflict, including a base ahead of the server. With the server at 7 and
    // a base of 6, the answer carries version 7 and the current sheet, from which the client can
    // rebuild its change.
    if (*baseVersion != row->version) {
        return {Kind::Conflict,
                Json{{"command_id", commandId},
                     {"target_id", *targetId},
                     {"base_version", *baseVersion},
                     {"reason", "VERSION_CONFLICT"},
                     {"server_version", row->version},
                     {"message", "Персонаж уже изменён: версия на сервере " + std::to_string(row->version) + "."},
                     {"idempotent", false},
                     {"server_snapshot", DevCharacterSheet::detail(row->id, row->version, row->state)}}};
    }

    // The rules work on a copy: row->state must stay as it was, because the history and the
    // level-up check below compare the old state with the new one.
    Json state = row->state;
    if (const auto refusal = DevGameplayRules::apply(type, payload, state)) {
        return {Kind::Rejected, rejected(commandId, targetJson, refusal->reason, refusal->message, row->version)};
    }

    // The new state, the log entry, the history and the notification share one commit. If the
    // state were stored without its log entry, a resend would meet a conflict instead of the
    // idempotent answer.
    DevTransaction transaction(m_database);
    const auto newVersion = characters.saveNextVersion(*row, state);
    // The version before the change is stored too; a replay returns it as previous_server_version.
    log.record(userId, commandId, type, {*targetId, row->version, newVersion}, origin.clientId);
    DevHistoryStore::Entry entry;
    entry.characterId = *targetId;
    entry.userId = userId;
    entry.type = type;
    entry.commandId = commandId;
    entry.payload = payload;
    entry.changes = DevHistoryChanges::between(row->state, state);
    entry.clientId = origin.clientId;
    entry.deviceName = origin.deviceName;
    entry.versionBefore = row->version;
    entry.versionAfter = newVersion;
    DevHistoryStore(m_database).record(entry);
    DevNotificationStore(m_database).notifyLevelUpIfGained(userId, *targetId, row->state, state);
    transaction.commit();
    return {Kind::Accepted, Json{{"command_id", commandId},
                                 {"target_id", *targetId},
                                 {"new_version", newVersion},
                                 {"idempotent", false},
                                 {"rebased", false},
                                 {"previous_server_version", row->version}}};
}
