#pragma once

#include "core/json/json.h"
#include "features/auth/domain/auth_repository.h"

#include <QPointer>

class ApiClient;

// AuthRepository on the shared HTTP client and the backend's account endpoints ("/auth/login",
// "/auth/register", "/auth/me", "/auth/logout").
//
// Failures of the client become a Failure with the server's first field error, else its "message",
// else the client's own description, else the operation's fallback text. A sign-in or registration
// answer of the wrong shape ("user" not an object, a non-text "token", "name" or "email") is not a
// Failure: the operation fails with that error.
//
// The session check tells a refused token (401) from everything else: only the refusal is Rejected.
// Any other failure, and a success answer that is not a readable current-user object, leaves the
// stored session Unverified.
class LaravelAuthRepository : public AuthRepository {
public:
    // `client` must outlive the repository (the composition root orders them so).
    explicit LaravelAuthRepository(ApiClient& client);

    QCoro::Task<Result<AuthSession>> login(QString email, QString password) override;
    QCoro::Task<Result<AuthSession>> registerAccount(QString email, QString name, QString password,
                                                     QString tgNickname) override;
    QCoro::Task<SessionCheck> fetchCurrentSession(AuthSession session) override;
    QCoro::Task<> logout(QString token) override;

private:
    // POSTs a sign-in or registration body and reads the session answer.
    static QCoro::Task<Result<AuthSession>> requestSession(QPointer<ApiClient> client, QString path, Json body,
                                                           QString typedEmail, QString fallback);
    static QCoro::Task<SessionCheck> checkSession(QPointer<ApiClient> client, AuthSession session);
    static QCoro::Task<> revoke(QPointer<ApiClient> client, QString token);

    // The session in the answer of a sign-in or registration; the typed address stands in for a
    // missing "email".
    [[nodiscard]] static Result<AuthSession> parseSessionResponse(const Json& body, const QString& typedEmail);
    // The verdict on a success answer of "/auth/me" for the stored session.
    [[nodiscard]] static SessionCheck readCurrentSession(const AuthSession& stored, const Json& body);
    // The session of `token` with the fields of a "user" object (absent or null reads as empty).
    [[nodiscard]] static AuthSession sessionFromUser(const QString& token, const Json& user,
                                                     const QString& missingEmail);
    [[nodiscard]] static ApiClient& require(const QPointer<ApiClient>& client);

    QPointer<ApiClient> m_client;
};
