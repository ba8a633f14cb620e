/*
 * Lists, shows, deletes and edits the characters of one user. Lookups of a single character take
 * the user id along with the character id, and an empty result becomes a 404. Reads copy rows
 * under the lock and build the answer after releasing it; writes keep the lock from the lookup to
 * the end.
 */
#include "services/dev_character_service.h"

#include "rules/dev_character_sheet.h"
#include "rules/dev_freeform_edit.h"
#include "rules/dev_history_changes.h"
#include "services/dev_api_error.h"
#include "store/dev_character_store.h"
#include "store/dev_database.h"
#include "store/dev_history_store.h"
#include "store/dev_notification_store.h"
#include "store/dev_transaction.h"

using namespace devjson;

namespace {

const char* const notFoundText = "Персонаж не найден.";

} // namespace

DevCharacterService::DevCharacterService(DevDatabase& database)
    : m_database(database)
{
}

Json DevCharacterService::list(std::int64_t userId)
{
    std::vector<DevCharacterRow> rows;
    {
        auto lock = m_database.lock();
        rows = DevCharacterStore(m_database).listForUser(userId);
    }
    Json characters = Json::array();
    for (const auto& row : rows) {
        characters.push_back(DevCharacterSheet::listItem(row.id, row.version, row.state));
    }
    return Json{{"characters", characters}};
}

Json DevCharacterService::detail(std::int64_t userId, std::int64_t characterId)
{
    std::optional<DevCharacterRow> row;
    {
        auto lock = m_database.lock();
        row = DevCharacterStore(m_database).findOwned(userId, characterId);
    }
    if (!row) {
        throw DevApiError::notFound(notFoundText);
    }
    return Json{{"character", DevCharacterSheet::detail(row->id, row->version, row->state)}};
}

Json DevCharacterService::remove(std::int64_t userId, std::int64_t characterId)
{
    auto lock = m_database.lock();
    DevCharacterStore characters(m_database);
    if (!characters.findOwned(userId, characterId)) {
        throw DevApiError::notFound(notFoundText);
    }
    // The delete takes no user id, so the ownership lookup above has to come first and under the
    // same lock.
    characters.remove(characterId);
    return Json{{"message", "Персонаж удалён."}};
}

Json DevCharacterService::freeform(std::int64_t userId, std::int64_t characterId, const Json& body,
                                   const std::string& deviceName)
{
    // Held until the return, so the version compared below is still the current one when the new
    // state is saved.
    auto lock = m_database.lock();
    DevCharacterStore characters(m_database);
    const auto row = characters.findOwned(userId, characterId);
    if (!row) {
        throw DevApiError::notFound(notFoundText);
    }
    const auto expected = jsonIntegerMember(body, "expected_version");
    if (!expected) {
        throw DevApiError::validation(
            Json{{"expected_version", Json::array({"Укажите версию персонажа, с которой начато редактирование."})}});
    }
    // An edit begun at version 4 is refused once the row is at 5, and "server_version" tells the
    // client 5. The error is built directly because validation() would use the code
    // CHARACTER_VERSION_MISMATCH as the message.
    if (*expected != row->version) {
        throw DevApiError(422, "Персонаж изменился с начала редактирования.",
                          Json{{"expected_version", Json::array({"CHARACTER_VERSION_MISMATCH"})}},
                          Json{{"server_version", row->version}});
    }
    // The new state is a separate value and the row keeps the old one, which the level-up check
    // and the history comparison below both need. A refusal thrown here comes before anything is
    // written.
    const Json state = DevFreeformEdit::apply(body, row->state);

    DevTransaction transaction(m_database);
    const auto version = characters.saveNextVersion(*row, state);
    DevNotificationStore(m_database).notifyLevelUpIfGained(userId, characterId, row->state, state);
    DevHistoryStore::Entry entry;
    entry.characterId = characterId;
    entry.userId = userId;
    entry.type = "freeform";
    entry.payload = body;
    // The payload is a copy of the request. The expected version is left out because it equals
    // versionBefore, recorded below.
    entry.payload.erase("expected_version");
    entry.changes = DevHistoryChanges::between(row->state, state);
    entry.deviceName = deviceName;
    entry.versionBefore = row->version;
    entry.versionAfter = version;
    DevHistoryStore(m_database).record(entry);
    // The new state, the notification and the history entry are committed together, so the version
    // number and the history stay in step.
    transaction.commit();
    return Json{{"character", DevCharacterSheet::detail(characterId, version, state)}};
}
