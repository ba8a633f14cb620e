/*
 * Stores each character as one row whose whole state is a single JSON text, and reads it back
 * through one shared row reader. A change is a round trip: the caller gets a row from a read,
 * builds the new state and hands that same row back, because its version is the one the save
 * expects to find. Inserts and deletes skip the version check.
 */
#include "store/dev_character_store.h"

#include "store/dev_database.h"

#include <stdexcept>
#include <string>

using namespace devjson;

namespace {

// Reads columns by position, so a SELECT passed here must list id, user_id, version, state in this
// order.
DevCharacterRow readRow(const DevStatement& statement)
{
    DevCharacterRow row;
    row.id = statement.integer(0);
    row.userId = statement.integer(1);
    row.version = statement.integer(2);
    // With exceptions off, broken text gives a discarded value. That, or JSON such as `[1]`,
    // becomes `{}`, so one damaged row cannot fail a whole listing.
    row.state = Json::parse(statement.text(3), nullptr, false);
    if (row.state.is_discarded() || !row.state.is_object()) {
        row.state = Json::object();
    }
    return row;
}

} // namespace

DevCharacterStore::DevCharacterStore(DevDatabase& database)
    : m_database(database)
{
}

std::int64_t DevCharacterStore::create(std::int64_t userId, const Json& state)
{
    const auto now = nowSeconds();
    m_database
        .prepare("INSERT INTO characters (user_id, version, state, created_at, updated_at) VALUES (?, 1, ?, ?, ?)")
        .bindInt(1, userId)
        .bindText(2, dumpJson(state))
        .bindInt(3, now)
        .bindInt(4, now)
        .run();
    // The id belongs to the connection's latest insert, so no other insert may come between.
    return m_database.lastInsertId();
}

std::optional<DevCharacterRow> DevCharacterStore::findOwned(std::int64_t userId, std::int64_t id)
{
    auto statement =
        m_database.prepare("SELECT id, user_id, version, state FROM characters WHERE id = ? AND user_id = ?");
    statement.bindInt(1, id).bindInt(2, userId);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readRow(statement);
}

std::vector<DevCharacterRow> DevCharacterStore::listForUser(std::int64_t userId)
{
    auto statement =
        m_database.prepare("SELECT id, user_id, version, state FROM characters WHERE user_id = ? ORDER BY id");
    statement.bindInt(1, userId);
    std::vector<DevCharacterRow> rows;
    while (statement.step()) {
        rows.push_back(readRow(statement));
    }
    return rows;
}

// With row.version 4 and 4 stored, the row becomes 5 and 5 is returned; if 5 is already stored,
// nothing matches and this throws.
std::int64_t DevCharacterStore::saveNextVersion(const DevCharacterRow& row, const Json& state)
{
    // The version condition makes a lost update impossible even if a caller forgot the lock.
    m_database
        .prepare("UPDATE characters SET state = ?, version = version + 1, updated_at = ? WHERE id = ? AND version = ?")
        .bindText(1, dumpJson(state))
        .bindInt(2, nowSeconds())
        .bindInt(3, row.id)
        .bindInt(4, row.version)
        .run();
    // changes() counts the rows of the latest write on this connection, so it must directly follow
    // the UPDATE. It gives 0 for a deleted character too.
    auto changes = m_database.prepare("SELECT changes()");
    changes.step();
    if (changes.integer(0) != 1) {
        throw std::runtime_error("character " + std::to_string(row.id) + " changed while it was being saved");
    }
    return row.version + 1;
}

void DevCharacterStore::remove(std::int64_t id)
{
    // Foreign keys carry the delete further: history entries go too, and lobby members who had
    // this character active keep their membership with character_id NULL.
    m_database.prepare("DELETE FROM characters WHERE id = ?").bindInt(1, id).run();
}
