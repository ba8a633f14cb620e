/*
 * Sends the account requests and turns each answer into a session or a verdict. The public methods
 * only gather arguments and hand them to static coroutines, which take a QPointer copy of the
 * client and their data by value, so a running request never touches the repository object.
 * Sign-in and registration meet in requestSession, and the session check goes through
 * checkSession; both paths end in sessionFromUser, which reads the "user" object. They differ in
 * how they treat a malformed answer: the first lets the JsonTypeError through, the second turns it
 * into an Unverified verdict.
 */
#include "features/auth/data/laravel_auth_repository.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/authorized_options.h"
#include "core/api/client_label.h"
#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

namespace {

// JSON text is UTF-8 while QString holds UTF-16; toStdString converts between them, so a Cyrillic
// name arrives intact.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

LaravelAuthRepository::LaravelAuthRepository(ApiClient& client)
    : m_client(&client)
{
}

QCoro::Task<Result<AuthSession>> LaravelAuthRepository::login(QString email, QString password)
{
    Json body = Json::object();
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    body["device_name"] = utf8(clientLabel());
    return requestSession(m_client, QStringLiteral("/auth/login"), std::move(body), email,
                          QStringLiteral("Не удалось выполнить вход."));
}

QCoro::Task<Result<AuthSession>> LaravelAuthRepository::registerAccount(QString email, QString name, QString password,
                                                                        QString tgNickname)
{
    Json body = Json::object();
    body["name"] = utf8(name);
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    // The caller supplies one password only, so the confirmation repeats it and the two values
    // cannot differ.
    body["password_confirmation"] = utf8(password);
    body["tg_nickname"] = utf8(tgNickname);
    body["device_name"] = utf8(clientLabel());
    return requestSession(m_client, QStringLiteral("/auth/register"), std::move(body), email,
                          QStringLiteral("Не удалось зарегистрироваться."));
}

QCoro::Task<SessionCheck> LaravelAuthRepository::fetchCurrentSession(AuthSession session)
{
    return checkSession(m_client, std::move(session));
}

QCoro::Task<> LaravelAuthRepository::logout(QString token)
{
    return revoke(m_client, std::move(token));
}

QCoro::Task<Result<AuthSession>> LaravelAuthRepository::requestSession(QPointer<ApiClient> client, QString path,
                                                                       Json body, QString typedEmail, QString fallback)
{
    // Declared outside the try so that the answer is parsed after it: the catch covers the request
    // alone.
    std::optional<HttpAnswer> answer;
    try {
        answer = co_await require(client).post(path, std::move(body));
    } catch (const HttpFailure& failure) {
        // Offline included: a sign-in never falls back to anything stored.
        co_return Failure{extractErrorMessage(failure, fallback)};
    }
    co_return parseSessionResponse(answer->body, typedEmail);
}

QCoro::Task<SessionCheck> LaravelAuthRepository::checkSession(QPointer<ApiClient> client, AuthSession session)
{
    std::optional<HttpAnswer> answer;
    try {
        answer = co_await require(client).get(QStringLiteral("/auth/me"), AuthorizedOptions::bearer(session.token));
    } catch (const HttpFailure& failure) {
        // Only this status ends the session. A 500, for example, falls through to the Unverified
        // result below with the session unchanged.
        if (failure.status() == 401) {
            co_return SessionCheck{SessionCheck::Verdict::Rejected, session,
                                   extractErrorMessage(failure, QStringLiteral("Не удалось проверить сессию."))};
        }
        // Offline, a server that cannot answer now, or a connection that cannot be secured: nothing is
        // known about the token, so the user stays signed in with it.
        co_return SessionCheck{SessionCheck::Verdict::Unverified, session, failure.text()};
    }
    co_return readCurrentSession(session, answer->body);
}

SessionCheck LaravelAuthRepository::readCurrentSession(const AuthSession& stored, const Json& body)
{
    // A success that is not a current-user object is no confirmation: signing in with whatever it
    // holds would make a blank user of the stored one.
    if (!body.is_object()) {
        // An answer of [] ends here, before any key is looked up.
        return {SessionCheck::Verdict::Unverified, stored,
                QStringLiteral("the answer of /auth/me is a JSON %1, not an object")
                    .arg(QString::fromLatin1(body.type_name()))};
    }
    // The token comes from the stored session, not from the answer. A "user" of the wrong shape
    // makes sessionFromUser throw, and the catch keeps the stored session in use.
    try {
        return {
            SessionCheck::Verdict::Confirmed, sessionFromUser(stored.token, jsonread::member(body, "user"), {}), {}};
    } catch (const JsonTypeError& error) {
        return {SessionCheck::Verdict::Unverified, stored, error.detail()};
    }
}

QCoro::Task<> LaravelAuthRepository::revoke(QPointer<ApiClient> client, QString token)
{
    // The client lookup stands inside the try as well, so a client that is already destroyed ends
    // the same way as a refused request.
    try {
        co_await require(client).post(QStringLiteral("/auth/logout"), std::nullopt, AuthorizedOptions::bearer(token));
    } catch (...) {
        // Signing out ends the local session whatever the server says; a token it never heard of
        // revoked expires there on its own.
    }
}

Result<AuthSession> LaravelAuthRepository::parseSessionResponse(const Json& body, const QString& typedEmail)
{
    const QString token = jsonread::strictTextOr(jsonread::member(body, "token"), {}, "token");
    // The token is checked before "user" is read, so the order decides the kind of error:
    // {"token": null, "user": 7} gives this Failure, while {"token": "t", "user": 7} throws
    // JsonTypeError from sessionFromUser.
    if (token.isEmpty()) {
        return Failure{QStringLiteral("Сервер не вернул токен.")};
    }
    return Success<AuthSession>{sessionFromUser(token, jsonread::member(body, "user"), typedEmail)};
}

AuthSession LaravelAuthRepository::sessionFromUser(const QString& token, const Json& user, const QString& missingEmail)
{
    // Null passes on purpose: the fields then take their fallback values. A list, text or number
    // would hold no user fields, so it is refused here.
    if (!user.is_null() && !user.is_object()) {
        throw JsonTypeError(
            QStringLiteral("expected an object in 'user', found %1").arg(QString::fromLatin1(user.type_name())));
    }
    AuthSession session;
    session.token = token;
    const Json& id = jsonread::member(user, "id");
    // The id is the one field not required to be text, so it goes through textForm rather than
    // strictTextOr. Null is handled first because a missing id must become the empty text.
    session.userId = id.is_null() ? QString() : jsonread::textForm(id);
    session.userName = jsonread::strictTextOr(jsonread::member(user, "name"), {}, "name");
    session.email = jsonread::strictTextOr(jsonread::member(user, "email"), missingEmail, "email");
    return session;
}

ApiClient& LaravelAuthRepository::require(const QPointer<ApiClient>& client)
{
    // QPointer turns null when the client is destroyed, so a late request throws here instead of
    // using a dangling pointer. Call this at the moment of each request and do not keep the
    // reference across a co_await.
    if (!client) {
        throw StateFailure(QStringLiteral("The HTTP client is no longer available."));
    }
    return *client;
}
