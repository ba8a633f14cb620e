/*
 * Sends lobby requests to the backend and turns the JSON answers into lobby values, with stored
 * snapshots as the fallback for two of the reads. The public methods are thin: they hand a copy of
 * m_context to a private static coroutine, so a running task works from its own frame and does not
 * read the repository object. The list and the single lobby are read through fetchWithCache(),
 * while writes and invitation calls go through send(). Scheduling and accepting also turn an
 * HttpFailure into an exception whose text can be shown to the user, using the two free message
 * functions.
 */
#include "features/campaigns/data/lobby_repository.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/require_client.h"
#include "core/errors/http_failure.h"
#include "core/json/json_read.h"
#include "core/storage/api_snapshot_store.h"

#include <QUrl>
#include <QUuid>

const QString LobbyRepository::listKey = QStringLiteral("lobbies:list");
const QString LobbyRepository::signedOutMessage = QStringLiteral("You need to sign in before loading lobbies.");
const QString LobbyRepository::offlineMessage =
    QStringLiteral("Lobby data is unavailable offline and has no cached snapshot.");

namespace {

// Nothing here writes this key; it is only removed, by the commands that can change which
// character belongs to which lobby.
const QString charactersKey = QStringLiteral("characters:list");
const QString noConnection = QStringLiteral("Нет связи с сервером. Проверьте подключение и попробуйте снова.");

// A fresh UUID on each call, so two commands built one after the other carry different ids even
// when the rest of their bodies is equal.
std::string commandId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// An absent value is sent as an explicit JSON null, so the key stays in the body instead of being
// left out.
Json nullable(const std::optional<QString>& text)
{
    return text ? Json(toStd(*text)) : Json(nullptr);
}

Json nullable(const std::optional<qint64>& number)
{
    return number ? Json(*number) : Json(nullptr);
}

// The body shared by creating and updating. All four keys are present each time; updateLobby()
// adds "expected_version" on top.
Json settingsBody(const LobbySettingsInput& input)
{
    Json body = Json::object();
    body["name"] = toStd(input.name);
    body["description"] = nullable(input.description);
    body["telegram_chat_id"] = nullable(input.telegramChatId);
    body["telegram_topic_id"] = nullable(input.telegramTopicId);
    return body;
}

// Gives the readers an object to work on when the answer holds null, a list or a plain value. The
// result refers either to the argument or to one static empty object, so the argument must live as
// long as the result is used.
const Json& objectOf(const Json& value)
{
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

// The common start of the paths for one lobby: id 7 gives "/lobbies/7", to which callers append
// parts such as "/members/3".
QString lobbyPath(qint64 lobbyId)
{
    return QStringLiteral("/lobbies/") + QString::number(lobbyId);
}

} // namespace

// Known codes win over the connection text, and the general text is what remains. For example, a
// body of {"errors": {"token": ["INVITATION_EXPIRED"]}} gives the message about the expired term,
// whatever the field is called.
QString lobbyInvitationErrorMessage(const std::exception_ptr& error)
{
    static const QList<QPair<QString, QString>> codes = {
        {QStringLiteral("MASTER_MEMBERSHIP_IMMUTABLE"), QStringLiteral("Вы уже являетесь мастером этого лобби.")},
        {QStringLiteral("INVITATION_NOT_FOUND"), QStringLiteral("Приглашение не найдено.")},
        {QStringLiteral("INVITATION_REVOKED"), QStringLiteral("Приглашение было отозвано.")},
        {QStringLiteral("INVITATION_EXPIRED"), QStringLiteral("Срок действия приглашения истёк.")},
        {QStringLiteral("INVITATION_EXHAUSTED"), QStringLiteral("У приглашения закончились доступные использования.")},
        {QStringLiteral("COMMAND_ID_ALREADY_USED"), QStringLiteral("Запрос уже был использован. Попробуйте ещё раз.")},
    };
    const HttpFailure* failure = httpFailureOf(error);
    // There may be no HttpFailure at all, or one without an answer; both skip the code search and
    // go on to the texts below.
    if (failure && failure->answer()) {
        const Json& errors = jsonread::member(failure->answer()->body, "errors");
        if (errors.is_object()) {
            for (const auto& [field, value] : errors.items()) {
                // Just the first entry of each field's list is looked at, so a list must have one
                // before front() may be called.
                if (!value.is_array() || value.empty()) {
                    continue;
                }
                const QString code = jsonread::textForm(value.front());
                for (const auto& [known, message] : codes) {
                    if (code == known) {
                        return message;
                    }
                }
            }
        }
    }
    if (failure && isNetworkFailure(error)) {
        return noConnection;
    }
    return QStringLiteral("Сервер не смог принять приглашение. Проверьте код и попробуйте снова.");
}

QString lobbyScheduleErrorMessage(const std::exception_ptr& error)
{
    const HttpFailure* failure = httpFailureOf(error);
    // Without an answer the status stays empty, and an empty optional equals none of the numbers
    // below, so such a failure falls through to the connection check.
    const std::optional<int> status = failure ? failure->status() : std::nullopt;
    if (status == 404) {
        return QStringLiteral(
            "Сервер пока не поддерживает назначение игры. Обновите backend и очистите кэш маршрутов.");
    }
    if (status == 403) {
        return QStringLiteral("Назначать следующую игру может только мастер лобби.");
    }
    if (status == 422) {
        return QStringLiteral("Не удалось сохранить дату. Обновите лобби и проверьте, что выбрано будущее время.");
    }
    if (!status && isNetworkFailure(error)) {
        return noConnection;
    }
    return QStringLiteral("Сервер не смог назначить следующую игру. Попробуйте снова.");
}

// The session is not read here. m_context.auth does that at the start of each request, so a
// sign-in or sign-out after construction is noticed by the next call.
LobbyRepository::LobbyRepository(ApiClient& client, ApiSnapshotStore& snapshots, AuthSessionStoreLoader sessionStore)
    : m_context{&client,
                AuthorizedOptions::withStateFailure(accessTokenLoader(std::move(sessionStore)), signedOutMessage),
                &snapshots}
{
}

QString LobbyRepository::lobbyKey(qint64 lobbyId)
{
    return QStringLiteral("lobby:") + QString::number(lobbyId);
}

// Converts before formatting, because the appended 'Z' claims UTC: 19:30 at +03:00 is written as
// 16:30:00.000Z.
QString LobbyRepository::utcText(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// The session is awaited first and the client is taken from its QPointer afterwards. A client
// destroyed during that wait then reads as null instead of leaving a dangling reference.
QCoro::Task<HttpAnswer> LobbyRepository::send(Context context, QString method, QString path, std::optional<Json> body)
{
    const RequestOptions options = co_await context.auth();
    co_return co_await requireClient(context.client).send(method, path, std::move(body), options);
}

// Removes one key after the other. An exception from one removal ends the loop and reaches the
// caller, although the request itself has already succeeded.
QCoro::Task<> LobbyRepository::removeSnapshots(Context context, QStringList keys)
{
    for (const QString& key : keys) {
        co_await context.snapshots->remove(key);
    }
}

// Tries the network first and stores the raw body under `key`. The snapshot is read only after a
// network failure, and the result's fromCache flag tells the caller which of the two it got.
QCoro::Task<LobbyLoadResult<Json>> LobbyRepository::fetchWithCache(Context context, QString path, QString key)
{
    // A missing session fails here and never reads the snapshot.
    const RequestOptions options = co_await context.auth();
    std::optional<HttpAnswer> answer;
    // The failure is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the snapshot lookup below has to wait. Exceptions other than HttpFailure are not
    // caught and go straight to the caller.
    std::exception_ptr failure;
    try {
        answer = co_await requireClient(context.client).get(path, options);
    } catch (const HttpFailure&) {
        failure = std::current_exception();
    }
    if (answer) {
        // A null body becomes {} so that the snapshot and the parsers get an object.
        Json body = answer->body.is_null() ? Json::object() : std::move(answer->body);
        co_await context.snapshots->put(key, body);
        co_return LobbyLoadResult<Json>{std::move(body), false};
    }
    // Any other HTTP failure is passed on unchanged. Showing an old snapshot in that case would
    // hide the server's refusal.
    if (!isNetworkFailure(failure)) {
        std::rethrow_exception(failure);
    }
    std::optional<Json> cached = co_await context.snapshots->get(key);
    if (!cached) {
        throw StateFailure(offlineMessage);
    }
    co_return LobbyLoadResult<Json>{std::move(*cached), true};
}

// Not a coroutine itself: it copies m_context into the frame of lobbies() and returns that task.
// The other public methods follow the same pattern.
QCoro::Task<LobbyLoadResult<QList<LobbySummary>>> LobbyRepository::fetchLobbies()
{
    return lobbies(m_context);
}

QCoro::Task<LobbyLoadResult<QList<LobbySummary>>> LobbyRepository::lobbies(Context context)
{
    // Snapshots hold the whole raw body, so a live answer and a cached one pass through the same
    // parsing below.
    QCoro::Task<LobbyLoadResult<Json>> reading = fetchWithCache(context, QStringLiteral("/lobbies"), listKey);
    const LobbyLoadResult<Json> read = co_await std::move(reading);
    QList<LobbySummary> list;
    const Json& items = jsonread::member(read.data, "lobbies");
    // A missing or non-list "lobbies" gives an empty list. An entry that is not an object is read
    // as {} and then fails on its first required text, which fails the whole read.
    if (items.is_array()) {
        for (const Json& item : items) {
            list.append(LobbySummary::fromJson(objectOf(item)));
        }
    }
    co_return LobbyLoadResult<QList<LobbySummary>>{std::move(list), read.fromCache};
}

QCoro::Task<LobbyLoadResult<LobbyDetail>> LobbyRepository::fetchLobby(qint64 lobbyId)
{
    return lobby(m_context, lobbyId);
}

QCoro::Task<LobbyLoadResult<LobbyDetail>> LobbyRepository::lobby(Context context, qint64 lobbyId)
{
    QCoro::Task<LobbyLoadResult<Json>> reading = fetchWithCache(context, lobbyPath(lobbyId), lobbyKey(lobbyId));
    const LobbyLoadResult<Json> read = co_await std::move(reading);
    // An answer without a "lobby" object is read as {} and ends in a FormatFailure for the missing
    // name, not in an empty lobby.
    co_return LobbyLoadResult<LobbyDetail>{LobbyDetail::fromJson(objectOf(jsonread::member(read.data, "lobby"))),
                                           read.fromCache};
}

// The order matters. A failed request throws before any snapshot is touched, so the offline copies
// survive it. The removal comes before the parsing, so an answer that cannot be read still leaves
// no outdated copy behind.
QCoro::Task<LobbyDetail> LobbyRepository::writeLobby(Context context, QString method, QString path, Json body,
                                                     QStringList staleKeys)
{
    const HttpAnswer answer = co_await send(context, method, path, std::move(body));
    co_await removeSnapshots(context, staleKeys);
    co_return LobbyDetail::fromJson(objectOf(jsonread::member(answer.body, "lobby")));
}

QCoro::Task<LobbyDetail> LobbyRepository::createLobby(LobbySettingsInput input)
{
    // Only the list is stale here, since a lobby that did not exist before has no snapshot of its
    // own.
    return writeLobby(m_context, QStringLiteral("POST"), QStringLiteral("/lobbies"), settingsBody(input), {listKey});
}

QCoro::Task<LobbyDetail> LobbyRepository::updateLobby(LobbyDetail lobby, LobbySettingsInput input)
{
    Json body = settingsBody(input);
    // The version the caller last saw goes along, so the server can compare it with the current
    // one. Pass the lobby as it was loaded, not one with a changed version.
    body["expected_version"] = lobby.summary.version;
    return writeLobby(m_context, QStringLiteral("PATCH"), lobbyPath(lobby.summary.id), std::move(body),
                      {lobbyKey(lobby.summary.id), listKey});
}

QCoro::Task<LobbyDetail> LobbyRepository::scheduleGame(LobbyDetail lobby, QDateTime nextGame)
{
    return schedule(m_context, std::move(lobby), std::move(nextGame));
}

// Does the same steps as writeLobby() but with its own try block, because an HttpFailure must
// become a LobbyScheduleException. The removal and the parsing stand outside that block, so their
// exceptions keep their type.
QCoro::Task<LobbyDetail> LobbyRepository::schedule(Context context, LobbyDetail lobby, QDateTime nextGame)
{
    Json body = Json::object();
    body["next_game"] = toStd(utcText(nextGame));
    body["expected_version"] = lobby.summary.version;
    std::optional<HttpAnswer> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<HttpAnswer> sending =
            send(context, QStringLiteral("PUT"), lobbyPath(lobby.summary.id) + QStringLiteral("/next-game"),
                 std::move(body));
        answer = co_await std::move(sending);
    } catch (const HttpFailure&) {
        failure = std::current_exception();
    }
    // No answer means the handler above ran, so `failure` is set and can be turned into a message.
    if (!answer) {
        throw LobbyScheduleException(lobbyScheduleErrorMessage(failure));
    }
    const QStringList stale = {lobbyKey(lobby.summary.id), listKey};
    co_await removeSnapshots(context, stale);
    co_return LobbyDetail::fromJson(objectOf(jsonread::member(answer->body, "lobby")));
}

QCoro::Task<> LobbyRepository::selectCharacter(qint64 lobbyId, qint64 characterId, qint64 expectedMembershipVersion)
{
    return select(m_context, lobbyId, characterId, expectedMembershipVersion);
}

// `version` is that of the user's membership, not of the lobby. The lobby, the list and the
// characters are all dropped, because the choice links a character to a lobby.
QCoro::Task<> LobbyRepository::select(Context context, qint64 lobbyId, qint64 characterId, qint64 version)
{
    Json body = Json::object();
    body["character_id"] = characterId;
    body["expected_version"] = version;
    QCoro::Task<HttpAnswer> sending =
        send(context, QStringLiteral("PUT"), lobbyPath(lobbyId) + QStringLiteral("/my-character"), std::move(body));
    co_await std::move(sending);
    const QStringList stale = {lobbyKey(lobbyId), listKey, charactersKey};
    co_await removeSnapshots(context, stale);
}

// The shared path for leaving, removing, changing a role and handing over the master role. Both
// the lobby's and the member's version are sent, so a change to either can be detected by the
// server.
QCoro::Task<> LobbyRepository::lifecycleCommand(Context context, LobbyDetail lobby, LobbyMember member, QString method,
                                                QString path, Json extra)
{
    Json body = Json::object();
    body["command_id"] = commandId();
    body["expected_lobby_version"] = lobby.summary.version;
    body["expected_membership_version"] = member.version;
    // The extras are merged last and would replace a key of the same name. With role "observer",
    // the three common keys are joined by "role": "observer".
    for (const auto& [key, value] : extra.items()) {
        body[key] = value;
    }
    co_await send(context, method, path, std::move(body));
    const QStringList stale = {lobbyKey(lobby.summary.id), listKey, charactersKey};
    co_await removeSnapshots(context, stale);
}

QCoro::Task<> LobbyRepository::leaveLobby(LobbyDetail lobby, LobbyMember own)
{
    // The path is built before the call because `lobby` is moved in the same argument list, where
    // the order of evaluation is not fixed.
    const QString path = lobbyPath(lobby.summary.id) + QStringLiteral("/membership");
    return lifecycleCommand(m_context, std::move(lobby), std::move(own), QStringLiteral("DELETE"), path,
                            Json::object());
}

QCoro::Task<> LobbyRepository::transferMaster(LobbyDetail lobby, LobbyMember member)
{
    const QString path = lobbyPath(lobby.summary.id) + QStringLiteral("/transfer-master/") + QString::number(member.id);
    return lifecycleCommand(m_context, std::move(lobby), std::move(member), QStringLiteral("POST"), path,
                            Json::object());
}

QCoro::Task<> LobbyRepository::removeMember(LobbyDetail lobby, LobbyMember member)
{
    const QString path = lobbyPath(lobby.summary.id) + QStringLiteral("/members/") + QString::number(member.id);
    return lifecycleCommand(m_context, std::move(lobby), std::move(member), QStringLiteral("DELETE"), path,
                            Json::object());
}

// Uses the same path as removeMember(); only the method and the extra "role" tell the two requests
// apart.
QCoro::Task<> LobbyRepository::changeMemberRole(LobbyDetail lobby, LobbyMember member, QString role)
{
    const QString path = lobbyPath(lobby.summary.id) + QStringLiteral("/members/") + QString::number(member.id);
    return lifecycleCommand(m_context, std::move(lobby), std::move(member), QStringLiteral("PATCH"), path,
                            Json{{"role", toStd(role)}});
}

QCoro::Task<LobbyInvitation> LobbyRepository::createInvitation(qint64 lobbyId, QString role)
{
    return invite(m_context, lobbyId, std::move(role));
}

// Asks for an invitation without a use limit or an end date by sending both as null. No snapshot
// is removed, because invitations are not stored as snapshots.
QCoro::Task<LobbyInvitation> LobbyRepository::invite(Context context, qint64 lobbyId, QString role)
{
    Json body = Json::object();
    body["command_id"] = commandId();
    body["role"] = toStd(role);
    body["max_uses"] = nullptr;
    body["expires_at"] = nullptr;
    QCoro::Task<HttpAnswer> sending =
        send(context, QStringLiteral("POST"), lobbyPath(lobbyId) + QStringLiteral("/invitations"), std::move(body));
    const HttpAnswer answer = co_await std::move(sending);
    co_return LobbyInvitation::fromJson(objectOf(jsonread::member(answer.body, "invitation")));
}

QCoro::Task<> LobbyRepository::revokeInvitation(LobbyInvitation invitation, qint64 lobbyId)
{
    return revoke(m_context, std::move(invitation), lobbyId);
}

// The DELETE request carries a body, since the invitation's version has to travel with it. Nothing
// is read from the answer.
QCoro::Task<> LobbyRepository::revoke(Context context, LobbyInvitation invitation, qint64 lobbyId)
{
    Json body = Json::object();
    body["expected_version"] = invitation.version;
    QCoro::Task<HttpAnswer> sending =
        send(context, QStringLiteral("DELETE"),
             lobbyPath(lobbyId) + QStringLiteral("/invitations/") + QString::number(invitation.id), std::move(body));
    co_await std::move(sending);
}

QCoro::Task<QList<LobbyInvitation>> LobbyRepository::fetchInvitations(qint64 lobbyId)
{
    return invitations(m_context, lobbyId);
}

// Calls send() directly instead of fetchWithCache(), so a lost connection reaches the caller as a
// failure and not as an old list.
QCoro::Task<QList<LobbyInvitation>> LobbyRepository::invitations(Context context, qint64 lobbyId)
{
    QCoro::Task<HttpAnswer> sending =
        send(context, QStringLiteral("GET"), lobbyPath(lobbyId) + QStringLiteral("/invitations"), std::nullopt);
    const HttpAnswer answer = co_await std::move(sending);
    QList<LobbyInvitation> list;
    const Json& items = jsonread::member(answer.body, "invitations");
    if (items.is_array()) {
        for (const Json& item : items) {
            list.append(LobbyInvitation::fromJson(objectOf(item)));
        }
    }
    co_return list;
}

QCoro::Task<qint64> LobbyRepository::acceptInvitation(QString token)
{
    return accept(m_context, std::move(token));
}

// Sends the code in the path, so it is trimmed and percent-encoded first: " a/b " becomes "a%2Fb"
// and stays one path segment. A code that is empty after trimming fails before any request is
// made.
QCoro::Task<qint64> LobbyRepository::accept(Context context, QString token)
{
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty()) {
        throw ArgumentFailure(QStringLiteral("token"), QStringLiteral("Invitation token cannot be empty."));
    }
    const QString path = QStringLiteral("/lobby-invitations/") + QString::fromLatin1(QUrl::toPercentEncoding(trimmed)) +
                         QStringLiteral("/accept");
    Json body = Json::object();
    body["command_id"] = commandId();
    std::optional<HttpAnswer> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<HttpAnswer> sending = send(context, QStringLiteral("POST"), path, std::move(body));
        answer = co_await std::move(sending);
    } catch (const HttpFailure&) {
        failure = std::current_exception();
    }
    if (!answer) {
        throw LobbyInvitationException(lobbyInvitationErrorMessage(failure));
    }
    // The lenient integer read turns a missing or unreadable id into 0, so the check for values
    // below 1 covers these cases as well.
    const qint64 lobbyId = jsonread::toInt(jsonread::member(jsonread::member(answer->body, "membership"), "lobby_id"));
    if (lobbyId < 1) {
        throw FormatFailure(QStringLiteral("Invitation response has no lobby ID."));
    }
    // The joined lobby is not in the stored list yet, so that list must not be served offline any
    // longer.
    co_await context.snapshots->remove(listKey);
    co_return lobbyId;
}
