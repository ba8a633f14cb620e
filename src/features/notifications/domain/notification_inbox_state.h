#pragma once

#include "features/notifications/domain/notification_item.h"

#include <QList>

#include <optional>

// What the inbox shows: every page loaded so far, the server's latest unread count and the cursor
// of the next page.
struct NotificationInboxState {
    // Each page in the server's order, later pages appended.
    QList<NotificationItem> items;
    // From the latest page (lowered locally as notifications are marked read).
    qint64 unreadCount = 0;
    // None when everything is loaded.
    std::optional<qint64> nextBeforeId;
    // A further page is being fetched.
    bool isLoadingMore = false;

    bool operator==(const NotificationInboxState& other) const = default;

    // A copy with the given fields replaced; the cursor always stays.
    [[nodiscard]] NotificationInboxState copyWith(std::optional<QList<NotificationItem>> newItems = std::nullopt,
                                                  std::optional<qint64> newUnreadCount = std::nullopt,
                                                  std::optional<bool> newIsLoadingMore = std::nullopt) const;
};
