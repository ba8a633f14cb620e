/*
 * Turns raw query text into a checked page request and reads or marks rows through
 * DevNotificationStore. Parameters are checked before the database lock is taken, so a bad request
 * is refused without reading any rows. Each method then keeps the lock until its answer is built,
 * so the rows, the cursor and the unread count in one page describe the same moment.
 */
#include "services/dev_notification_service.h"

#include "services/dev_api_error.h"
#include "services/dev_field_errors.h"
#include "store/dev_database.h"
#include "store/dev_notification_store.h"

#include <algorithm>

using namespace devjson;

DevNotificationService::DevNotificationService(DevDatabase& database)
    : m_database(database)
{
}

Json DevNotificationService::page(std::int64_t userId, const std::optional<std::string>& limitText,
                                  const std::optional<std::string>& beforeText)
{
    DevFieldErrors errors;
    int limit = defaultLimit;
    if (limitText) {
        const auto parsed = parseInteger(*limitText);
        if (!parsed || *parsed < 1) {
            errors.add("limit", "Параметр limit должен быть целым числом от 1 до 100.");
        } else {
            // The minimum is taken in 64 bits before narrowing: 500 becomes 100, while 0 or text
            // is an error.
            limit = static_cast<int>(std::min<std::int64_t>(*parsed, maxLimit));
        }
    }
    std::optional<std::int64_t> beforeId;
    if (beforeText) {
        beforeId = parseInteger(*beforeText);
        if (!beforeId || *beforeId < 1) {
            errors.add("before_id", "Параметр before_id должен быть положительным целым числом.");
        }
    }
    errors.throwIfAny();

    auto lock = m_database.lock();
    DevNotificationStore store(m_database);
    const auto items = store.page(userId, beforeId, limit);
    Json next = nullptr;
    // A short page is the last one. A full page may be too, so the store is asked for older rows;
    // limit is at least 1, so back() exists here.
    if (static_cast<int>(items.size()) == limit) {
        const auto lastId = items.back()["id"].get<std::int64_t>();
        if (store.hasOlderThan(userId, lastId)) {
            next = lastId;
        }
    }
    return Json{{"notifications", items}, {"unread_count", store.unreadCount(userId)}, {"next_before_id", next}};
}

Json DevNotificationService::markRead(std::int64_t userId, std::int64_t notificationId)
{
    auto lock = m_database.lock();
    DevNotificationStore store(m_database);
    if (!store.find(userId, notificationId)) {
        throw DevApiError::notFound("Уведомление не найдено.");
    }
    store.markRead(userId, notificationId);
    // Read again to answer with the stored row; the lock held since the first find keeps it there.
    return Json{{"notification", *store.find(userId, notificationId)}};
}
