/*
 * Builds a page from one JSON answer, keeping the list in the order received; a FormatFailure from
 * an item is not caught here, so the caller gets no partial page.
 */
#include "features/notifications/domain/notification_page.h"

#include "core/json/json_read.h"

NotificationPage NotificationPage::fromJson(const Json& json)
{
    using namespace jsonread;
    NotificationPage page;
    const Json notifications = asList(member(json, "notifications"));
    page.notifications.reserve(qsizetype(notifications.size()));
    for (const Json& element : notifications) {
        page.notifications.append(NotificationItem::fromJson(asMap(element)));
    }
    page.unreadCount = toInt(member(json, "unread_count"));
    const qint64 next = toInt(member(json, "next_before_id"));
    if (next >= 1) {
        page.nextBeforeId = next;
    }
    return page;
}
