/*
 * Produces changed copies of the inbox state and leaves the original untouched. An absent argument
 * means keep, so an empty list or a count of 0 does replace the old value.
 */
#include "features/notifications/domain/notification_inbox_state.h"

NotificationInboxState NotificationInboxState::copyWith(std::optional<QList<NotificationItem>> newItems,
                                                        std::optional<qint64> newUnreadCount,
                                                        std::optional<bool> newIsLoadingMore) const
{
    NotificationInboxState copy = *this;
    if (newItems) {
        copy.items = std::move(*newItems);
    }
    if (newUnreadCount) {
        copy.unreadCount = *newUnreadCount;
    }
    if (newIsLoadingMore) {
        copy.isLoadingMore = *newIsLoadingMore;
    }
    return copy;
}
