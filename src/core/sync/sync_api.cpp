/*
 * Sends a batch of commands as one POST and parses the answer into a SyncPushResult. The public
 * push only passes copies to the static coroutine send, which checks the batch, obtains the
 * authorization, and then builds and posts the body.
 */
#include "core/sync/sync_api.h"

#include "core/api/api_client.h"
#include "core/api/client_label.h"
#include "core/errors/app_exception.h"

SyncApi::SyncApi(ApiClient* client, AccessTokenLoader accessToken)
    : m_client(client)
    , m_auth(AuthorizedOptions::withStateFailure(std::move(accessToken),
                                                 QStringLiteral("Authentication is required to synchronize commands.")))
{
}

QCoro::Task<SyncPushResult> SyncApi::push(QString clientId, QList<SyncCommand> commands) const
{
    // Everything the push needs is copied into the coroutine: this object may be gone when it resumes.
    return send(m_client, m_auth, std::move(clientId), std::move(commands));
}

Json SyncApi::requestBody(const QString& clientId, const QList<SyncCommand>& commands)
{
    Json wireCommands = Json::array();
    for (const SyncCommand& command : commands) {
        wireCommands.push_back(command.toJson());
    }
    Json body = Json::object();
    body["client_id"] = toStd(clientId);
    body["device_name"] = toStd(clientLabel());
    body["commands"] = std::move(wireCommands);
    return body;
}

QCoro::Task<SyncPushResult> SyncApi::send(QPointer<ApiClient> client, AuthorizedOptions auth, QString clientId,
                                          QList<SyncCommand> commands)
{
    // Both size checks come before the authorization step, so an empty or oversized batch never
    // asks for a token. Exactly 100 commands pass; 101 are refused.
    if (commands.isEmpty()) {
        co_return SyncPushResult{};
    }
    if (commands.size() > maxCommandsPerPush) {
        throw ArgumentFailure(QStringLiteral("commands"),
                              QStringLiteral("A sync push may contain at most 100 commands."));
    }
    const RequestOptions options = co_await auth();
    // The client may have been destroyed while the coroutine waited for the authorization. The
    // QPointer is then null, so it has to be tested after that wait and before the post.
    if (!client) {
        throw StateFailure(QStringLiteral("The HTTP client is no longer available."));
    }
    const HttpAnswer answer =
        co_await client->post(QStringLiteral("/sync/push"), requestBody(clientId, commands), options);
    // A null body is parsed as an empty object.
    co_return SyncPushResult::fromJson(answer.body.is_null() ? Json::object() : answer.body);
}
