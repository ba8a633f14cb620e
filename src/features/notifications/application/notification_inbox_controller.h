#pragma once

#include "core/state/async_value.h"
#include "core/state/state_notifier.h"
#include "features/notifications/domain/notification_inbox_state.h"

#include <QSet>

#include <qcoro/qcorotask.h>

class NotificationRepository;

using NotificationInboxValue = AsyncValue<NotificationInboxState>;

// The inbox state behind the inbox screen and the bell of the main navigation
// (notificationInboxProvider): loading, data or error, the data being every page loaded so far.
// Created, it loads the first page at once. While a reload runs, or after a reload or a further page
// failed, the earlier data stays in the state.
class NotificationInboxController : public StateNotifier {
    Q_OBJECT
public:
    // `repository` must outlive the controller.
    explicit NotificationInboxController(NotificationRepository& repository, QObject* parent = nullptr);

    [[nodiscard]] const NotificationInboxValue& state() const noexcept { return m_state; }
    // The unread count of the data shown (kept while a reload runs or after one failed); 0 before
    // the first page arrived or when it failed (the bell's badge).
    [[nodiscard]] qint64 unreadCount() const;

    // Reloads the first page. Does nothing while a load or a further page is running. Never fails:
    // a failure becomes the error state.
    QCoro::Task<> load();
    // Appends the next page, leaving out notifications already shown. Does nothing while a load or a
    // further page runs, without data, or after the last page. Never fails: a failure becomes the
    // error state, keeping the data.
    QCoro::Task<> loadMore();
    // Marks one notification read on the server, then puts the server's copy in its place and
    // lowers the unread count (never below 0). Sends nothing for a read notification or while a
    // request for the same id runs. A failure leaves the state as it was and reaches the caller.
    QCoro::Task<> markRead(NotificationItem item);

    [[nodiscard]] bool isMarkingRead(qint64 notificationId) const { return m_markingRead.contains(notificationId); }

private:
    void setState(NotificationInboxValue next);

    NotificationRepository* m_repository;
    NotificationInboxValue m_state = NotificationInboxValue::loading();
    bool m_loading = false;
    bool m_loadingMore = false;
    QSet<qint64> m_markingRead;
};
