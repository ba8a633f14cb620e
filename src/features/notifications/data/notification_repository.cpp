/*
 * Fetches inbox pages and marks notifications read over HTTP, turning the JSON answers into domain
 * objects. The public methods hand copies of the client pointer and the authorization options to
 * static coroutines, so a request under way does not depend on the repository object. Each
 * coroutine first awaits the authorized options, then sends its request, then parses the answer.
 */
#include "features/notifications/data/notification_repository.h"

#include "core/api/api_client.h"
#include "core/api/require_client.h"
#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

const QString NotificationRepository::signedOutMessage =
    QStringLiteral("Authentication is required for notifications.");

namespace {

// The answer object; an empty answer counts as an empty object, anything else that is not an
// object is not an answer of the inbox.
const Json& answerObject(const HttpAnswer& answer)
{
    // Static because the function returns a reference, which must stay valid after the return. In
    // the other case the reference points into the caller's answer, which has to outlive its use.
    static const Json empty = Json::object();
    if (answer.body.is_null()) {
        return empty;
    }
    if (!answer.body.is_object()) {
        throw JsonTypeError(QStringLiteral("type '%1' is not a subtype of type 'Map<String, dynamic>?'")
                                .arg(QString::fromLatin1(answer.body.type_name())));
    }
    return answer.body;
}

} // namespace

NotificationRepository::NotificationRepository(ApiClient& client, AuthSessionStoreLoader sessionStore)
    : m_client(&client)
    , m_options(AuthorizedOptions::withStateFailure(accessTokenLoader(std::move(sessionStore)), signedOutMessage))
{
}

QCoro::Task<NotificationPage> NotificationRepository::fetchPage(std::optional<qint64> beforeId) const
{
    return getPage(m_client, m_options, beforeId);
}

QCoro::Task<NotificationItem> NotificationRepository::markRead(qint64 notificationId) const
{
    return patchRead(m_client, m_options, notificationId);
}

QCoro::Task<NotificationPage> NotificationRepository::getPage(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                              std::optional<qint64> beforeId)
{
    RequestOptions options = co_await auth();
    options.addQueryItem(QStringLiteral("limit"), QString::number(pageSize));
    // Without a cursor the parameter is left out entirely; with cursor 120 the query carries limit
    // 30 and before_id 120.
    if (beforeId) {
        options.addQueryItem(QStringLiteral("before_id"), QString::number(*beforeId));
    }
    const QString path = QStringLiteral("/notifications");
    // The guarded pointer is examined only now, since the client may have been destroyed while the
    // options were awaited.
    const HttpAnswer answer = co_await requireClient(client).get(path, options);
    co_return NotificationPage::fromJson(answerObject(answer));
}

QCoro::Task<NotificationItem> NotificationRepository::patchRead(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                                qint64 notificationId)
{
    const RequestOptions options = co_await auth();
    const QString path = QStringLiteral("/notifications/") + QString::number(notificationId) + QStringLiteral("/read");
    const std::optional<Json> noBody;
    const HttpAnswer answer = co_await requireClient(client).patch(path, noBody, options);
    // This refers into the local answer, which stays alive until the item is built. An empty body
    // passes answerObject as an empty object and is rejected by the check below.
    const Json& notification = jsonread::member(answerObject(answer), "notification");
    if (!notification.is_object()) {
        throw FormatFailure(QStringLiteral("Notification response is missing."));
    }
    co_return NotificationItem::fromJson(notification);
}
