#pragma once

#include "core/api/authorized_options.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/level_up/domain/level_up_state.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class ApiClient;

// The level-up of a character on the backend ("/characters/<id>/level-up"), with the stored session's
// bearer token.
class LevelUpRepository {
public:
    static const QString signedOutMessage; // StateFailure without a session
    static const QString missingMessage;   // FormatFailure: no "level_up" in the answer
    static const QString genericMessage;   // a failed submit without the server's message

    // `client` must outlive the repository; the session store is asked before every request.
    LevelUpRepository(ApiClient& client, AuthSessionStoreLoader sessionStore);

    // Its failures, HTTP errors included, reach the caller unchanged.
    QCoro::Task<LevelUpState> fetch(qint64 characterId);
    // A 409 with a level-up object fails with LevelUpConflictException (the server's state); any other HTTP
    // failure with LevelUpRequestException (the server's "message", or the generic text).
    QCoro::Task<LevelUpState> submit(qint64 characterId, qint64 expectedVersion, Json payload, QString step);

    // The "level_up" of an answer body.
    [[nodiscard]] static LevelUpState parse(const Json& body);

private:
    static QCoro::Task<LevelUpState> get(QPointer<ApiClient> client, AuthorizedOptions auth, qint64 characterId);
    static QCoro::Task<LevelUpState> post(QPointer<ApiClient> client, AuthorizedOptions auth, qint64 characterId,
                                          Json body);

    QPointer<ApiClient> m_client;
    AuthorizedOptions m_auth;
};
