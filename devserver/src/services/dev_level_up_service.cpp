/*
 * Reads a character's level-up state and takes the answers to its steps. The rules classes compute
 * on the JSON state alone, while this code loads the owned row, compares versions and stores the
 * result. A submitted step is judged before the transaction opens; then the new state, the read
 * marks on notifications and the history entry are committed together.
 */
#include "services/dev_level_up_service.h"

#include "rules/dev_character_rules.h"
#include "rules/dev_history_changes.h"
#include "rules/dev_level_up_rules.h"
#include "services/dev_api_error.h"
#include "store/dev_character_store.h"
#include "store/dev_database.h"
#include "store/dev_history_store.h"
#include "store/dev_transaction.h"

using namespace devjson;

namespace {

const char* const characterNotFoundText = "Персонаж не найден.";

// The level-up news of levels the character has now reached are done with: they are marked read,
// so the inbox does not keep offering a level-up that was taken.
void markLevelUpNewsRead(DevDatabase& database, std::int64_t userId, std::int64_t characterId, int level)
{
    // json_valid is there because json_extract raises an error on malformed JSON. Reaching level 5
    // marks the news for levels 4 and 5 as read and leaves that for level 6 unread.
    database
        .prepare("UPDATE notifications SET read_at = ? WHERE user_id = ? AND type = 'level_up_available' "
                 "AND read_at IS NULL AND json_valid(data) "
                 "AND json_extract(data, '$.character_id') = ? AND json_extract(data, '$.available_level') <= ?")
        .bindInt(1, nowSeconds())
        .bindInt(2, userId)
        .bindInt(3, characterId)
        .bindInt(4, level)
        .run();
}

} // namespace

DevLevelUpService::DevLevelUpService(DevDatabase& database)
    : m_database(database)
{
}

Json DevLevelUpService::state(std::int64_t userId, std::int64_t characterId)
{
    std::optional<DevCharacterRow> row;
    {
        // The lock covers only the read: the answer is built from the copied row after it is
        // released.
        auto lock = m_database.lock();
        row = DevCharacterStore(m_database).findOwned(userId, characterId);
    }
    if (!row) {
        throw DevApiError::notFound(characterNotFoundText);
    }
    return Json{{"level_up", DevLevelUpRules::stateJson(row->id, row->version, row->state)}};
}

Json DevLevelUpService::submit(std::int64_t userId, std::int64_t characterId, const Json& body,
                               const std::string& deviceName)
{
    // Held to the end, so the version compared below is still the stored one when the new state is
    // saved.
    auto lock = m_database.lock();
    DevCharacterStore characters(m_database);
    const auto row = characters.findOwned(userId, characterId);
    if (!row) {
        throw DevApiError::notFound(characterNotFoundText);
    }
    const auto expected = jsonIntegerMember(body, "expected_version");
    if (!expected) {
        throw DevApiError(422, "Укажите версию персонажа.");
    }
    if (*expected != row->version) {
        throw DevApiError(
            409, "Персонаж изменился. Показан актуальный шаг повышения уровня.", nullptr,
            Json{{"error", {{"level_up", DevLevelUpRules::stateJson(row->id, row->version, row->state)}}}});
    }
    const auto step = body.find("step");
    if (step == body.end() || !step->is_string()) {
        throw DevApiError(422, "Этот шаг повышения уровня сейчас недоступен.");
    }
    const auto payload = body.find("payload");
    // A missing payload reaches the rules as JSON null. Nothing has been written yet if they
    // throw.
    const Json next =
        DevLevelUpRules::submit(row->state, step->get<std::string>(), payload == body.end() ? Json() : *payload);

    DevTransaction transaction(m_database);
    const auto version = characters.saveNextVersion(*row, next);
    const int level = DevCharacterRules::totalLevel(next);
    // Only a step that raises the total level counts as the finished level-up; earlier steps just
    // save their progress under a new version.
    if (level > DevCharacterRules::totalLevel(row->state)) {
        markLevelUpNewsRead(m_database, userId, characterId, level);
        DevHistoryStore::Entry entry;
        entry.characterId = characterId;
        entry.userId = userId;
        entry.type = "level_up";
        entry.payload = Json{{"level", level}};
        entry.changes = DevHistoryChanges::between(row->state, next);
        entry.deviceName = deviceName;
        entry.versionBefore = row->version;
        entry.versionAfter = version;
        DevHistoryStore(m_database).record(entry);
    }
    transaction.commit();
    return Json{{"level_up", DevLevelUpRules::stateJson(characterId, version, next)}};
}
