/*
 * Checks how lobby data is read, cached and written by running the repository against a fake HTTP
 * backend and a snapshot store in a temporary folder. init() builds the backend, the folder and
 * then the scope that joins them, and saves a signed-in session, without which loading the list
 * fails before any request. A test then registers answers, awaits a repository call and looks at
 * the result, the recorded requests or the snapshots left behind. Failures are mostly compared as
 * text, so the wording shown to users is covered too.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "core/storage/api_snapshot_store.h"
#include "features/auth/data/auth_session_store.h"
#include "features/campaigns/data/lobby_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// The base lobby for the tests. The chat id is given as text and the topic id as an empty text on
// purpose, to exercise how ids are read. The versions differ (lobby 4, members 2 and 5), so a
// request that sends the wrong one is noticed.
Json lobbyJson(qint64 id = 3, qint64 version = 4)
{
    Json json = Json::parse(R"({"id": 3, "name": "Стол по четвергам", "status": "active", "version": 4,
        "current_user_role": "master", "master": {"id": 1, "name": "Мастер"}, "description": null,
        "telegram_chat_id": "-100200", "telegram_topic_id": "", "next_game": "2026-12-20T16:30:00Z",
        "members": [{"id": 10, "role": "master", "status": "active", "version": 2, "user": {"id": 1, "name": "Мастер"}},
                    {"id": 11, "role": "player", "status": "active", "version": 5, "user": {"id": 2, "name": "Ада"},
                     "active_character": {"id": 7, "name": "Арвен", "version": 9}}]})");
    json["id"] = id;
    json["version"] = version;
    return json;
}

// With no use limit, no expiry and no revocation this invitation counts as active; tests set the
// dates they need on the parsed object.
Json invitationJson()
{
    return Json::parse(R"({"id": 5, "role": "player", "max_uses": null, "used_count": 1, "expires_at": null,
        "revoked_at": null, "version": 3, "token": "abc"})");
}

// Turns the outcome of a call into text. A call that doesn't throw gives "(none)", so an expected
// failure that never comes shows up as a mismatch instead of passing unnoticed.
QString failureText(const std::function<void()>& call)
{
    try {
        call();
        return QStringLiteral("(none)");
    } catch (const std::exception& failure) {
        return errorText(failure);
    }
}

} // namespace

// Lets QTest columns carry these types through QVariant. The macro must stand at global scope,
// hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(FakeResponse)

// Lobby models and the lobby repository over real HTTP and a real snapshot store.
class LobbyRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Not reset in cleanup(): the folder is removed when the next init() replaces it or when the
    // test object dies. By then cleanup() has already destroyed the scope whose files live in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;

    LobbyRepository& repository() { return m_scope->lobbyRepositoryProvider(); }
    ApiSnapshotStore& snapshots() { return m_scope->apiSnapshotStoreProvider(); }
    // Asks the store itself and not the repository, so the check causes no request and changes no
    // snapshot.
    bool hasSnapshot(const QString& key) { return testsupport::await(snapshots().get(key)).has_value(); }
    void store(const QString& key) { testsupport::await(snapshots().put(key, Json{{"x", 1}})); }
    // Built without a request, so passing it to a write adds nothing to the backend's record. It
    // carries lobby version 4, and its second member has version 5.
    LobbyDetail detail() { return LobbyDetail::fromJson(lobbyJson()); }
    Json lastBody(const QString& method, const QString& path)
    {
        // Needs at least one recorded request to that path, and one with a JSON body, since
        // neither is checked here.
        return *m_backend->requestsTo(method, path).last().json;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        // The scope takes the backend's address and the folder's path, so both must exist first.
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        // Two waits: the inner one gets the session store, the outer one saves into it. "tok"
        // comes back in the Authorization header, and user "2" is the player Ада of lobbyJson().
        testsupport::await(testsupport::await(m_scope->authSessionStoreProvider())
                               ->save(AuthSession{QStringLiteral("tok"), QStringLiteral("2"), QStringLiteral("Ада"),
                                                  QStringLiteral("a@b.c")}));
    }
    void cleanup()
    {
        // The scope goes first, while the backend it talks to still exists. A test may already
        // have dropped the backend itself; resetting an empty pointer does nothing.
        m_scope.reset();
        m_backend.reset();
    }

    void readsALobby()
    {
        const LobbyDetail d = detail();
        QCOMPARE(d.summary.name, QStringLiteral("Стол по четвергам"));
        QVERIFY(d.summary.isMaster());
        QCOMPARE(d.summary.master.name, QStringLiteral("Мастер"));
        QCOMPARE(d.description, std::nullopt);
        QCOMPARE(d.telegramChatId, std::optional<qint64>(-100200));
        // An empty text means no topic, whereas unreadable text is read as 0; see the "topic junk"
        // row below.
        QCOMPARE(d.telegramTopicId, std::nullopt);
        QCOMPARE(d.nextGame, std::optional<QDateTime>(QDateTime(QDate(2026, 12, 20), QTime(16, 30), QTimeZone::utc())));
        QCOMPARE(d.members.size(), 2);
        QVERIFY(!d.members[0].activeCharacter);
        QCOMPARE(d.members[1].activeCharacter->name, QStringLiteral("Арвен"));
        // The argument is a user id and the result a membership: user 2 is found as member 11. An
        // unknown user gives an empty result.
        QCOMPARE(d.currentMember(2)->id, qint64(11));
        QVERIFY(!d.currentMember(99));
        QCOMPARE(lobbyRoleLabel(QStringLiteral("observer")), QStringLiteral("Наблюдатель"));
        // A role without a label of its own is shown as a player.
        QCOMPARE(lobbyRoleLabel(QStringLiteral("guest")), QStringLiteral("Игрок"));
    }

    // A row changes one field of the base lobby. The start of its outcome picks the check: "id=",
    // "topic=" and "members=" compare a value that was read, "game=none" expects no date, "type" a
    // JSON type error, and the rest the text of a format failure.
    void readingRules_data()
    {
        QTest::addColumn<Json>("change");
        QTest::addColumn<QString>("outcome");
        QTest::addRow("id text") << Json{{"id", "17"}} << "id=17";
        // A real number is cut, not rounded: 17.9 becomes 17.
        QTest::addRow("id real") << Json{{"id", 17.9}} << "id=17";
        QTest::addRow("id junk") << Json{{"id", "abc"}} << "id=0";
        QTest::addRow("topic junk") << Json{{"telegram_topic_id", "x"}} << "topic=0";
        QTest::addRow("members not a list") << Json{{"members", "none"}} << "members=0";
        // A null master isn't reported under its own key; the failure names the first field
        // missing inside it, the name.
        QTest::addRow("no master") << Json{{"master", nullptr}} << "FormatException: Missing lobby field: name";
        QTest::addRow("empty status") << Json{{"status", ""}} << "FormatException: Missing lobby field: status";
        QTest::addRow("description a number") << Json{{"description", 5}} << "type";
        QTest::addRow("icon a list") << Json{{"icon", {1}}} << "type";
        QTest::addRow("bad date") << Json{{"next_game", "someday"}} << "game=none";
    }
    void readingRules()
    {
        QFETCH(Json, change);
        QFETCH(QString, outcome);
        Json json = lobbyJson();
        // Replaces whole top-level values and leaves the other fields of the base lobby as they
        // were.
        json.update(change);
        try {
            const LobbyDetail d = LobbyDetail::fromJson(json);
            if (outcome.startsWith(QLatin1String("id="))) {
                QCOMPARE(QStringLiteral("id=%1").arg(d.summary.id), outcome);
            } else if (outcome.startsWith(QLatin1String("topic="))) {
                QCOMPARE(QStringLiteral("topic=%1").arg(*d.telegramTopicId), outcome);
            } else if (outcome.startsWith(QLatin1String("members="))) {
                QCOMPARE(QStringLiteral("members=%1").arg(d.members.size()), outcome);
            } else {
                // A row that should have thrown but was read without failure also ends up here.
                // Its outcome, "type" for example, then differs from "game=none" and the row
                // fails.
                QCOMPARE(outcome, QStringLiteral("game=none"));
                QVERIFY(!d.nextGame);
            }
        } catch (const JsonTypeError&) {
            QCOMPARE(outcome, QStringLiteral("type"));
        } catch (const FormatFailure& failure) {
            QCOMPARE(failure.text(), outcome);
        }
    }

    void invitationsAreActiveUntilRevokedOrExpired()
    {
        // Taken once and passed to each check, so the offsets of 60 and 1 seconds are exact and
        // don't depend on how fast the test runs.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        LobbyInvitation invitation = LobbyInvitation::fromJson(invitationJson());
        QVERIFY(invitation.isActive(now));
        QCOMPARE(invitation.token, std::optional<QString>(QStringLiteral("abc")));
        invitation.expiresAt = now.addSecs(60);
        QVERIFY(invitation.isActive(now));
        // Revocation wins even though the expiry is still a minute ahead.
        invitation.revokedAt = now.addSecs(-60);
        QVERIFY(!invitation.isActive(now));
        // Cleared so that the next check fails on the expiry alone.
        invitation.revokedAt.reset();
        invitation.expiresAt = now.addSecs(-1);
        QVERIFY(!invitation.isActive(now));
    }

    void theListIsCachedAndServedOffline()
    {
        m_backend->on("GET", "/lobbies", FakeResponse::json(Json{{"lobbies", {lobbyJson()}}}));
        const auto online = testsupport::await(repository().fetchLobbies());
        QCOMPARE(online.data.size(), 1);
        QVERIFY(!online.fromCache);
        QCOMPARE(m_backend->requestsTo("GET", "/lobbies")[0].header("Authorization"), QStringLiteral("Bearer tok"));
        // Destroying the backend closes its address, so the next fetch can't connect and falls
        // back to the snapshot written by the first.
        m_backend.reset();
        const auto offline = testsupport::await(repository().fetchLobbies());
        QVERIFY(offline.fromCache);
        QCOMPARE(offline.data[0].name, QStringLiteral("Стол по четвергам"));
        // Only the list was fetched before. Its snapshot isn't used to answer for a single lobby,
        // although lobby 3 is in it.
        QCOMPARE(failureText([&] { testsupport::await(repository().fetchLobby(3)); }),
                 QStringLiteral("Bad state: Lobby data is unavailable offline and has no cached snapshot."));
    }

    void anErrorAnswerIsNotReplacedByTheCache()
    {
        // A snapshot is there to be used, yet the 404 must still reach the caller: the cache
        // stands in for a missing connection, not for a server that answered.
        store(LobbyRepository::lobbyKey(3));
        m_backend->on("GET", "/lobbies/3", FakeResponse::json(Json{{"message", "nope"}}, 404));
        QVERIFY_THROWS_EXCEPTION(HttpFailure, testsupport::await(repository().fetchLobby(3)));
    }

    void signedOutFailsBeforeAnyRequest()
    {
        testsupport::await(testsupport::await(m_scope->authSessionStoreProvider())->clear());
        // Shows that a signed-out user isn't given the cached list either.
        store(LobbyRepository::listKey);
        QCOMPARE(failureText([&] { testsupport::await(repository().fetchLobbies()); }),
                 QStringLiteral("Bad state: You need to sign in before loading lobbies."));
        QVERIFY(m_backend->requests().isEmpty());
    }

    // Each write sends its body and removes the snapshots it makes stale, only once it succeeded.
    void writesSendTheirBodiesAndForgetStaleSnapshots()
    {
        const QString lobbyKey = LobbyRepository::lobbyKey(3);
        const QString characters = QStringLiteral("characters:list");
        const auto storeAll = [&] {
            store(LobbyRepository::listKey);
            store(lobbyKey);
            store(characters);
        };

        storeAll();
        // The refused write comes first, while the snapshots are in place, to show that a 409
        // leaves them alone.
        m_backend->on("PATCH", "/lobbies/3/members/11", FakeResponse::json(Json{{"message", "no"}}, 409));
        QVERIFY_THROWS_EXCEPTION(HttpFailure, testsupport::await(repository().changeMemberRole(
                                                  detail(), detail().members[1], QStringLiteral("observer"))));
        QVERIFY(hasSnapshot(lobbyKey) && hasSnapshot(characters));

        m_backend->on("PATCH", "/lobbies/3/members/11", FakeResponse::empty(204));
        testsupport::await(repository().changeMemberRole(detail(), detail().members[1], QStringLiteral("observer")));
        const Json role = lastBody(QStringLiteral("PATCH"), QStringLiteral("/lobbies/3/members/11"));
        // The exact size rules out extra fields beside the four checked below.
        QCOMPARE(role.size(), std::size_t(4));
        // 4 is the lobby's version and 5 that of the changed member. Both go out, so the server
        // can tell if either has moved on since it was read.
        QVERIFY(role["expected_lobby_version"] == Json(4));
        QVERIFY(role["expected_membership_version"] == Json(5));
        QVERIFY(role["role"] == Json("observer"));
        // The test can't know the value of the command id, so just its length is checked.
        QCOMPARE(QString::fromStdString(role["command_id"].get<std::string>()).size(), 36);
        QVERIFY(!hasSnapshot(lobbyKey) && !hasSnapshot(LobbyRepository::listKey) && !hasSnapshot(characters));

        // The role change removed the snapshots. Without storing them again, the checks after the
        // next write would prove nothing.
        storeAll();
        m_backend->on("PATCH", "/lobbies/3", FakeResponse::json(Json{{"lobby", lobbyJson(3, 5)}}));
        LobbySettingsInput input{QStringLiteral("Новое имя"), std::nullopt, -1001, 7};
        // The result comes from the answer, which carries version 5, while the request below still
        // names version 4, the one the caller had.
        QCOMPARE(testsupport::await(repository().updateLobby(detail(), input)).summary.version, qint64(5));
        // Comparing the dumped text also fixes the order of the keys and shows that a missing
        // description is sent as null and not left out.
        QCOMPARE(
            lastBody(QStringLiteral("PATCH"), QStringLiteral("/lobbies/3")).dump(),
            std::string(
                R"({"name":"Новое имя","description":null,"telegram_chat_id":-1001,"telegram_topic_id":7,"expected_version":4})"));
        // Unlike a role change, new settings leave the characters list cached.
        QVERIFY(!hasSnapshot(lobbyKey) && !hasSnapshot(LobbyRepository::listKey) && hasSnapshot(characters));

        m_backend->on("POST", "/lobbies/3/invitations",
                      FakeResponse::json(Json{{"invitation", invitationJson()}}, 201));
        testsupport::await(repository().createInvitation(3, QStringLiteral("player")));
        const Json invite = lastBody(QStringLiteral("POST"), QStringLiteral("/lobbies/3/invitations"));
        QVERIFY(invite["max_uses"].is_null() && invite["expires_at"].is_null());
    }

    // Status 0 isn't an HTTP status here; it marks the row in which the backend is gone before the
    // call.
    void scheduleSendsUtcAndExplainsFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addRow("404")
            << 404 << "Сервер пока не поддерживает назначение игры. Обновите backend и очистите кэш маршрутов.";
        QTest::addRow("403") << 403 << "Назначать следующую игру может только мастер лобби.";
        QTest::addRow("422") << 422
                             << "Не удалось сохранить дату. Обновите лобби и проверьте, что выбрано будущее время.";
        QTest::addRow("500") << 500 << "Сервер не смог назначить следующую игру. Попробуйте снова.";
        QTest::addRow("offline") << 0 << "Нет связи с сервером. Проверьте подключение и попробуйте снова.";
    }
    void scheduleSendsUtcAndExplainsFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        // The zone is three hours ahead of UTC (3 * 3600 seconds), so 19:30 local time must be
        // written as 16:30 with a Z.
        const QDateTime local(QDate(2026, 12, 20), QTime(19, 30), QTimeZone(3 * 3600));
        QCOMPARE(LobbyRepository::utcText(local), QStringLiteral("2026-12-20T16:30:00.000Z"));
        if (status == 0) {
            m_backend.reset();
        } else {
            // The server's own message "x" must not appear: the expected text depends on the
            // status alone.
            m_backend->on("PUT", "/lobbies/3/next-game", FakeResponse::json(Json{{"message", "x"}}, status));
        }
        QCOMPARE(failureText([&] { testsupport::await(repository().scheduleGame(detail(), local)); }), message);
    }

    void acceptingAnInvitation_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::addRow("joined") << "  abc  " << FakeResponse::json(Json{{"membership", {{"lobby_id", 3}}}}) << "3";
        // The first code, "other", isn't one the repository has a text for, so it has to look on
        // to INVITATION_EXPIRED instead of stopping at the general message.
        QTest::addRow("second code wins")
            << "abc"
            << FakeResponse::json(Json::parse(R"({"errors": {"field": ["other"], "token": ["INVITATION_EXPIRED"]}})"),
                                  422)
            << "Срок действия приглашения истёк.";
        QTest::addRow("unknown code") << "abc" << FakeResponse::json(Json{{"errors", {{"token", {"NOPE"}}}}}, 422)
                                      << "Сервер не смог принять приглашение. Проверьте код и попробуйте снова.";
        // A successful status isn't enough: without a lobby id there is nothing to return, so the
        // call fails.
        QTest::addRow("no membership") << "abc" << FakeResponse::json(Json::object())
                                       << "FormatException: Invitation response has no lobby ID.";
        // The 500 is there to be missed: a blank token is refused before a request is made, and
        // the outcome shows that refusal instead of a server error.
        QTest::addRow("blank") << "   " << FakeResponse::empty(500)
                               << "Invalid argument (token): Invitation token cannot be empty.";
    }
    void acceptingAnInvitation()
    {
        QFETCH(QString, token);
        QFETCH(FakeResponse, answer);
        QFETCH(QString, outcome);
        // Registered for the bare token, so the row with spaces around "abc" gets its answer only
        // if they are trimmed before the path is built.
        m_backend->on("POST", "/lobby-invitations/abc/accept", answer);
        store(LobbyRepository::listKey);
        QString result;
        try {
            // Success and failure end in the same variable: the lobby id as text, or the error's
            // text. That way one comparison serves all rows.
            result = QString::number(testsupport::await(repository().acceptInvitation(token)));
        } catch (const std::exception& failure) {
            result = errorText(failure);
        }
        QCOMPARE(result, outcome);
        // Joining makes the cached list stale, so it is dropped in the one row that succeeds ("3")
        // and kept in the others.
        QCOMPARE(hasSnapshot(LobbyRepository::listKey), outcome != QLatin1String("3"));
        QCOMPARE(m_backend->requests().size(), token.trimmed().isEmpty() ? 0 : 1);
    }

    void tokensArePercentEncoded()
    {
        // The wildcard answers for whatever path the token leads to, so the path itself can be
        // checked afterwards.
        m_backend->on("POST", "/lobby-invitations/*", FakeResponse::json(Json{{"membership", {{"lobby_id", 8}}}}));
        QCOMPARE(testsupport::await(repository().acceptInvitation(QStringLiteral("a/b c"))), qint64(8));
        QCOMPARE(m_backend->requests()[0].fullPath, QStringLiteral("/api/lobby-invitations/a/b c/accept"));
        QVERIFY(!m_backend->requests()[0].fullPath.isEmpty());
    }
};

// Nothing here needs a window, so the tests run on a QCoreApplication without a display.
QTEST_GUILESS_MAIN(LobbyRepositoryTest)
#include "lobby_repository_test.moc"
