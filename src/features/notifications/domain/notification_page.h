#pragma once

#include "features/notifications/domain/notification_item.h"

#include <QList>

#include <optional>

// One answer of the inbox: a page of notifications, newest first, and the cursor of the next one.
struct NotificationPage {
    QList<NotificationItem> notifications;
    // The server's count of all unread notifications of the user, not just of this page.
    qint64 unreadCount = 0;
    // The "before_id" of the next page; none when this is the last page.
    std::optional<qint64> nextBeforeId;

    bool operator==(const NotificationPage& other) const = default;

    // A "notifications" that is not a list reads as empty; each element is read as an object (or
    // an empty one) and then as an item, so one malformed item fails the whole page. A
    // "next_before_id" below 1 ends paging.
    [[nodiscard]] static NotificationPage fromJson(const Json& json);
};
