#pragma once

#include "core/api/authorized_options.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/notifications/domain/notification_item.h"
#include "features/notifications/domain/notification_page.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class ApiClient;

// The user's notification inbox on the backend ("/notifications", notificationRepositoryProvider).
// Nothing is cached: failures of the HTTP client reach the caller unchanged, offline included.
class NotificationRepository {
public:
    static constexpr int pageSize = 30;
    static const QString signedOutMessage; // the StateFailure text without a session

    // `client` must outlive the repository; `sessionStore` is asked for the stored session before
    // every request.
    NotificationRepository(ApiClient& client, AuthSessionStoreLoader sessionStore);

    // One page of at most 30, newest first: the first page without a cursor, a later one with the
    // previous page's `nextBeforeId`.
    [[nodiscard]] QCoro::Task<NotificationPage> fetchPage(std::optional<qint64> beforeId = std::nullopt) const;
    // Marks one notification read; the server's updated notification. An answer without a
    // "notification" object fails with FormatFailure "Notification response is missing.".
    [[nodiscard]] QCoro::Task<NotificationItem> markRead(qint64 notificationId) const;

private:
    static QCoro::Task<NotificationPage> getPage(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                 std::optional<qint64> beforeId);
    static QCoro::Task<NotificationItem> patchRead(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                   qint64 notificationId);

    QPointer<ApiClient> m_client;
    AuthorizedOptions m_options;
};
