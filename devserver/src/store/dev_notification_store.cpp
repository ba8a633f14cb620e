/*
 * Keeps each user's notifications as SQLite rows and turns them back into JSON answer objects. New
 * rows go in through addAt, while page and find share one column list and readNotification, so
 * their answers have the same shape. Reads and updates filter on user_id, so an id of another user
 * behaves like one that does not exist. A null read_at is what makes a row unread: unreadCount
 * counts those rows and markRead fills the value in.
 */
#include "store/dev_notification_store.h"

#include "rules/dev_character_rules.h"
#include "rules/dev_character_sheet.h"
#include "store/dev_database.h"

using namespace devjson;

namespace {

// readNotification takes these by position, 0 to 4, so a change of order here must be made there
// too.
constexpr const char* columns = "id, type, data, occurred_at, read_at";

Json readNotification(const DevStatement& statement)
{
    // With exceptions turned off, text that does not parse comes back as a discarded value. That
    // and any JSON other than an object become {}, so the answer's data is an object even for a
    // damaged row.
    Json data = Json::parse(statement.text(2), nullptr, false);
    if (data.is_discarded() || !data.is_object()) {
        data = Json::object();
    }
    return Json{{"id", statement.integer(0)},
                {"type", statement.text(1)},
                {"schema_version", 1},
                {"occurred_at", isoTimestamp(statement.integer(3))},
                {"data", data},
                {"read_at", statement.isNull(4) ? Json(nullptr) : Json(isoTimestamp(statement.integer(4)))}};
}

} // namespace

DevNotificationStore::DevNotificationStore(DevDatabase& database)
    : m_database(database)
{
}

std::int64_t DevNotificationStore::add(std::int64_t userId, const std::string& type, const Json& data)
{
    return addAt(userId, type, data, nowSeconds());
}

std::int64_t DevNotificationStore::addAt(std::int64_t userId, const std::string& type, const Json& data,
                                         std::int64_t occurredAt, std::optional<std::int64_t> readAt)
{
    auto statement = m_database.prepare(
        "INSERT INTO notifications (user_id, type, data, occurred_at, read_at) VALUES (?, ?, ?, ?, ?)");
    statement.bindInt(1, userId).bindText(2, type).bindText(3, dumpJson(data)).bindInt(4, occurredAt);
    if (readAt) {
        statement.bindInt(5, *readAt);
    } else {
        statement.bindNull(5);
    }
    statement.run();
    return m_database.lastInsertId();
}

std::vector<Json> DevNotificationStore::page(std::int64_t userId, std::optional<std::int64_t> beforeId, int limit)
{
    static const std::string sql =
        std::string("SELECT ") + columns + " FROM notifications WHERE user_id = ? AND id < ? ORDER BY id DESC LIMIT ?";
    auto statement = m_database.prepare(sql);
    // An absent beforeId becomes INT64_MAX, so the first page needs no separate query. With ids 9,
    // 7 and 4 and a limit of 2, the first call gives 9 and 7, and beforeId 7 then gives 4.
    statement.bindInt(1, userId).bindInt(2, beforeId.value_or(INT64_MAX)).bindInt(3, limit);
    std::vector<Json> items;
    while (statement.step()) {
        items.push_back(readNotification(statement));
    }
    return items;
}

bool DevNotificationStore::hasOlderThan(std::int64_t userId, std::int64_t id)
{
    auto statement = m_database.prepare("SELECT EXISTS (SELECT 1 FROM notifications WHERE user_id = ? AND id < ?)");
    statement.bindInt(1, userId).bindInt(2, id);
    // EXISTS yields exactly one row holding 0 or 1, so the result of step needs no check.
    statement.step();
    return statement.integer(0) != 0;
}

std::int64_t DevNotificationStore::unreadCount(std::int64_t userId)
{
    auto statement = m_database.prepare("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL");
    statement.bindInt(1, userId);
    statement.step();
    return statement.integer(0);
}

std::optional<Json> DevNotificationStore::find(std::int64_t userId, std::int64_t id)
{
    static const std::string sql =
        std::string("SELECT ") + columns + " FROM notifications WHERE user_id = ? AND id = ?";
    auto statement = m_database.prepare(sql);
    statement.bindInt(1, userId).bindInt(2, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readNotification(statement);
}

void DevNotificationStore::markRead(std::int64_t userId, std::int64_t id)
{
    // The read_at IS NULL condition keeps the first read time. A repeated call or an unknown id
    // changes no row and raises no error.
    m_database.prepare("UPDATE notifications SET read_at = ? WHERE user_id = ? AND id = ? AND read_at IS NULL")
        .bindInt(1, nowSeconds())
        .bindInt(2, userId)
        .bindInt(3, id)
        .run();
}

void DevNotificationStore::notifyLevelUpIfGained(std::int64_t userId, std::int64_t characterId, const Json& before,
                                                 const Json& after)
{
    const int pendingBefore = DevCharacterRules::pendingLevelUps(before);
    const int pendingAfter = DevCharacterRules::pendingLevelUps(after);
    // Only a rise counts, so an edit that leaves the pending number equal or lower adds nothing.
    if (pendingAfter <= pendingBefore) {
        return;
    }
    // One notification covers the whole gain. At total level 4, going from 1 pending level to 2
    // gives a single entry with available_level 6.
    add(userId, "level_up_available",
        Json{{"character_id", characterId},
             {"character_name", DevCharacterSheet::name(after)},
             {"available_level", DevCharacterRules::totalLevel(after) + pendingAfter}});
}
