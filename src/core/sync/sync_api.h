#pragma once

#include "core/api/authorized_options.h"
#include "core/sync/sync_command.h"
#include "core/sync/sync_push_result.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class ApiClient;

// The push endpoint of the backend ("/sync/push", syncApiProvider).
class SyncApi {
public:
    static constexpr int maxCommandsPerPush = 100;

    // `client` is the shared HTTP client; `accessToken` reads the stored session's token before
    // every push (it is never kept here).
    SyncApi(ApiClient* client, AccessTokenLoader accessToken);

    // Sends `commands` in the given order with the installation's client id and returns the
    // server's per-command answer. No commands: an empty answer, nothing sent. More than 100:
    // ArgumentFailure for "commands", nothing sent. Signed out: StateFailure "Authentication is
    // required to synchronize commands.", nothing sent. Failures of the HTTP client come through
    // unchanged; an answer of an odd shape never fails (see SyncPushResult::fromJson).
    [[nodiscard]] QCoro::Task<SyncPushResult> push(QString clientId, QList<SyncCommand> commands) const;

    // The request body: {"client_id", "device_name", "commands": the wire form of each command}.
    [[nodiscard]] static Json requestBody(const QString& clientId, const QList<SyncCommand>& commands);

private:
    static QCoro::Task<SyncPushResult> send(QPointer<ApiClient> client, AuthorizedOptions auth, QString clientId,
                                            QList<SyncCommand> commands);

    QPointer<ApiClient> m_client;
    AuthorizedOptions m_auth;
};
