/*
 * Appends entries to the characters' change log and reads them back in pages as ready JSON.
 * Payload and changes travel as JSON text: written from the entry, parsed again for each page.
 * Nothing here updates or deletes an entry; rows vanish only when their character does. The count
 * covers the same rows that the pages walk through, so a caller can work out how many pages there
 * are.
 */
#include "store/dev_history_store.h"

#include "store/dev_database.h"

using namespace devjson;

namespace {

// A stored JSON column; a value that does not parse (it never should) reads as `fallback`.
Json storedJson(const std::string& text, Json fallback)
{
    // Only parsing is checked: valid JSON of another type is returned as it is.
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? fallback : value;
}

// client_id and device_name are NOT NULL columns with '' as default, so an empty text means "not
// known" and the answer shows it as null.
Json textOrNull(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

} // namespace

DevHistoryStore::DevHistoryStore(DevDatabase& database)
    : m_database(database)
{
}

// The versions are stored as given, while the time is taken here. The foreign key requires the
// character to exist already.
void DevHistoryStore::record(const Entry& entry)
{
    auto statement =
        m_database.prepare("INSERT INTO character_history (character_id, user_id, type, command_id, payload, changes, "
                           "client_id, device_name, version_before, version_after, occurred_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    statement.bindInt(1, entry.characterId).bindInt(2, entry.userId).bindText(3, entry.type);
    // A change without a command id is stored as NULL, not as '', and `page` tests for NULL to
    // answer null.
    if (entry.commandId) {
        statement.bindText(4, *entry.commandId);
    } else {
        statement.bindNull(4);
    }
    statement.bindText(5, dumpJson(entry.payload))
        .bindText(6, dumpJson(entry.changes))
        .bindText(7, entry.clientId)
        .bindText(8, entry.deviceName)
        .bindInt(9, entry.versionBefore)
        .bindInt(10, entry.versionAfter)
        .bindInt(11, nowSeconds())
        .run();
}

std::int64_t DevHistoryStore::count(std::int64_t characterId)
{
    auto statement = m_database.prepare("SELECT COUNT(*) FROM character_history WHERE character_id = ?");
    statement.bindInt(1, characterId);
    // COUNT(*) yields one row even when nothing matches, so the step needs no check and an unknown
    // character counts 0.
    statement.step();
    return statement.integer(0);
}

Json DevHistoryStore::page(std::int64_t characterId, std::int64_t offset, std::int64_t limit)
{
    // Newest first by insertion: several entries can share one second.
    auto statement = m_database.prepare(
        "SELECT id, type, command_id, payload, changes, client_id, device_name, version_before, version_after, "
        "occurred_at FROM character_history WHERE character_id = ? ORDER BY id DESC LIMIT ? OFFSET ?");
    // LIMIT comes before OFFSET in the SQL, the reverse of the parameter order. With 25 entries,
    // offset 20 and limit 10 give the 5 oldest; an offset past the end gives an empty array.
    statement.bindInt(1, characterId).bindInt(2, limit).bindInt(3, offset);
    Json entries = Json::array();
    while (statement.step()) {
        // The indexes follow the SELECT list, not the order of the keys: client_id is column 5
        // although it is written after the versions.
        entries.push_back(Json{{"id", statement.integer(0)},
                               {"type", statement.text(1)},
                               {"command_id", statement.isNull(2) ? Json(nullptr) : Json(statement.text(2))},
                               {"payload", storedJson(statement.text(3), Json::object())},
                               {"changes", storedJson(statement.text(4), Json::array())},
                               {"version_before", statement.integer(7)},
                               {"version_after", statement.integer(8)},
                               {"client_id", textOrNull(statement.text(5))},
                               {"device_name", textOrNull(statement.text(6))},
                               {"occurred_at", isoTimestamp(statement.integer(9))}});
    }
    return entries;
}
