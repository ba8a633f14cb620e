/*
 * Runs two complete program instances against one real backend and checks that what one user does
 * to a lobby shows up for the other. Before each test a new backend is started and both seats log
 * in, each over its own temporary folder. The long test carries a single lobby from creation to
 * the first master's departure, so its steps depend on their order, and changes that take a lobby
 * detail get a freshly read one because an outdated one is refused. The data-driven test spoils an
 * invitation in three ways and compares the wording of the refusal. Teardown ends the scopes
 * first, then their folders, then the backend.
 */
#include "app/app_scope.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/campaigns/data/lobby_repository.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// One signed-in copy of the program, with its own files.
struct Seat {
    // Declared before the scope because members are destroyed in reverse order: the scope closes
    // first, and only then is the folder with its files removed.
    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<AppScope> scope;
    // The session's text id as a number, the form currentMember takes. It stays 0 when the login
    // fails.
    qint64 userId = 0;

    LobbyRepository& lobbies() { return scope->lobbyRepositoryProvider(); }
};

// Turns an HttpFailure into its status code; an empty result means that the call went through.
// Other exception types are not caught here and reach the test. Callers compare the whole
// optional, so an unexpected success fails the comparison.
std::optional<int> statusOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const HttpFailure& failure) {
        return failure.status();
    }
    return std::nullopt;
}

} // namespace

// Two copies of the program, the demo master and the demo player, run a lobby through the program's
// own LobbyRepository against the real local backend: create, invite, join by code, choose a
// character, schedule, change a role, transfer the master role and leave. Each step is read back
// on the other side.
class E2eLobbiesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    Seat m_master;
    Seat m_player;

    // Needs m_backend to be running already. When the login fails, the returned seat still has a
    // scope, but its userId is 0.
    Seat signIn(const QString& email, const QString& password)
    {
        Seat seat;
        seat.files = std::make_unique<QTemporaryDir>();
        seat.scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *seat.files));
        const Result<AuthSession> signedIn =
            testsupport::await(seat.scope->authControllerProvider().login(email, password));
        if (!signedIn.isSuccess()) {
            // QVERIFY2 would expand to a bare return, which does not compile in a function that
            // returns a Seat. qFail only records the failure, so the return has to be written out.
            QTest::qFail(qPrintable(signedIn.message()), __FILE__, __LINE__);
            return seat;
        }
        seat.userId = signedIn.value().userId.toLongLong();
        return seat;
    }

    // The demo player's own token, for reading through the backend what the program does not read.
    std::string playerToken() const
    {
        // Makes a new login request on each call. If the answer has no token, the default gives an
        // empty string instead of an exception.
        const DevReply login =
            m_backend->post("/api/auth/login", Json{{"email", "demo@emberhall.local"}, {"password", "demo12345"}});
        return login.body.value("token", std::string());
    }

    // Reads through the seat's own repository, so the role in the summary is that user's. An
    // HttpFailure passes through to the caller, which the 404 check relies on.
    LobbyDetail read(Seat& seat, qint64 lobbyId) { return testsupport::await(seat.lobbies().fetchLobby(lobbyId)).data; }

private Q_SLOTS:
    // QtTest runs this before each test and each data row, so a revoked invitation or a changed
    // role is not carried into the next one. The backend comes first because signIn dereferences
    // it.
    void init()
    {
        m_backend = e2e::startBackend();
        m_master = signIn(QStringLiteral("master@emberhall.local"), QStringLiteral("master12345"));
        m_player = signIn(e2e::demoEmail, e2e::demoPassword);
    }

    void cleanup()
    {
        for (Seat* seat : {&m_master, &m_player}) {
            // Ends the scope while its folder still exists; the other order would delete files
            // that are still in use.
            seat->scope.reset();
            seat->files.reset();
        }
        m_backend.reset();
    }

    void aTableFromCreationToTheMastersLeaving()
    {
        const LobbyDetail created = testsupport::await(m_master.lobbies().createLobby(LobbySettingsInput{
            QStringLiteral("Стол по средам"), QStringLiteral("Подземелья Элморы"), std::nullopt, std::nullopt}));
        const qint64 lobbyId = created.summary.id;
        QVERIFY(created.summary.isMaster());

        // The master hands out a code; the player joins with it, typed with spaces around.
        const LobbyInvitation invitation =
            testsupport::await(m_master.lobbies().createInvitation(lobbyId, QStringLiteral("player")));
        // The readable code has to be kept from this answer, because the invitation listed later
        // comes without it.
        QVERIFY(invitation.token && !invitation.token->isEmpty());
        QCOMPARE(testsupport::await(m_player.lobbies().acceptInvitation(QStringLiteral("  ") + *invitation.token)),
                 lobbyId);
        const auto listed = testsupport::await(m_player.lobbies().fetchLobbies());
        // The player is already in the seeded lobby 1, so the new lobby is searched for by id
        // instead of being expected at a fixed place.
        QVERIFY(std::any_of(listed.data.begin(), listed.data.end(), [lobbyId](const LobbySummary& lobby) {
            return lobby.id == lobbyId && lobby.currentUserRole == QLatin1String("player");
        }));
        const auto invitations = testsupport::await(m_master.lobbies().fetchInvitations(lobbyId));
        QCOMPARE(invitations.front().usedCount, qint64(1));
        QVERIFY(!invitations.front().token);

        // The player chooses a character; the master sees it.
        const DevReply roster = m_backend->get("/api/characters", playerToken());
        const qint64 characterId = roster.body["characters"][0]["id"].get<qint64>();
        LobbyDetail lobby = read(m_player, lobbyId);
        // The selection carries the member's version, which is why the lobby is read on the
        // player's side just before.
        testsupport::await(
            m_player.lobbies().selectCharacter(lobbyId, characterId, lobby.currentMember(m_player.userId)->version));
        lobby = read(m_master, lobbyId);
        QCOMPARE(lobby.currentMember(m_player.userId)->activeCharacter->name, QStringLiteral("Торин Дубощит"));

        // The master schedules the next game; the player's inbox has it.
        const QDateTime nextGame =
            QDateTime::currentDateTimeUtc().addDays(2).addSecs(-QDateTime::currentDateTimeUtc().time().second());
        lobby = testsupport::await(m_master.lobbies().scheduleGame(lobby, nextGame));
        // Compared in whole seconds, so milliseconds dropped on the way through the server do not
        // matter.
        QCOMPARE(read(m_player, lobbyId).nextGame->toSecsSinceEpoch(), nextGame.toSecsSinceEpoch());
        const DevReply inbox = m_backend->get("/api/notifications", playerToken());
        const Json& newest = inbox.body["notifications"][0];
        QCOMPARE(newest["type"].get<std::string>(), std::string("lobby_game_scheduled"));
        QCOMPARE(newest["data"]["lobby_id"].get<qint64>(), lobbyId);
        QVERIFY(newest["read_at"].is_null());

        // A stale lobby is refused in the shapes the program words.
        try {
            // The date is one day after a valid one and still in the future, so the only ground
            // for refusal is that "created" describes the lobby as it was before the game was
            // scheduled.
            testsupport::await(m_master.lobbies().scheduleGame(created, nextGame.addDays(1)));
            QFAIL("a stale schedule was accepted");
        } catch (const LobbyScheduleException& refused) {
            QCOMPARE(refused.message(), QStringLiteral("Не удалось сохранить дату. Обновите лобби и проверьте, что "
                                                       "выбрано будущее время."));
        }
        // Unlike scheduleGame, which words the refusal in its own exception, updateLobby lets the
        // HttpFailure through with its status.
        QCOMPARE(
            statusOf([&] {
                testsupport::await(m_master.lobbies().updateLobby(
                    created, LobbySettingsInput{QStringLiteral("Другое"), std::nullopt, std::nullopt, std::nullopt}));
            }),
            std::optional<int>(422));

        // The master makes the player an observer and back, then hands the master role over.
        lobby = read(m_master, lobbyId);
        testsupport::await(m_master.lobbies().changeMemberRole(lobby, *lobby.currentMember(m_player.userId),
                                                               QStringLiteral("observer")));
        LobbyDetail seen = read(m_player, lobbyId);
        QCOMPARE(seen.summary.currentUserRole, QStringLiteral("observer"));
        // The character chosen earlier has to be released by the change to observer; without that
        // earlier step this check would prove nothing.
        QVERIFY(!seen.currentMember(m_player.userId)->activeCharacter);
        lobby = read(m_master, lobbyId);
        testsupport::await(m_master.lobbies().changeMemberRole(lobby, *lobby.currentMember(m_player.userId),
                                                               QStringLiteral("player")));
        lobby = read(m_master, lobbyId);
        testsupport::await(m_master.lobbies().transferMaster(lobby, *lobby.currentMember(m_player.userId)));
        seen = read(m_player, lobbyId);
        QVERIFY(seen.summary.isMaster());
        QCOMPARE(seen.summary.master.id, m_player.userId);

        // The former master leaves and can no longer read the lobby.
        lobby = read(m_master, lobbyId);
        // The transfer exchanges the roles and removes nobody: the former master is still a
        // member, now as a player, and can therefore leave.
        QCOMPARE(lobby.summary.currentUserRole, QStringLiteral("player"));
        testsupport::await(m_master.lobbies().leaveLobby(lobby, *lobby.currentMember(m_master.userId)));
        QCOMPARE(statusOf([&] { read(m_master, lobbyId); }), std::optional<int>(404));
        seen = read(m_player, lobbyId);
        QVERIFY(!seen.currentMember(m_master.userId));
        QCOMPARE(seen.members.size(), qsizetype(1));
    }

    void refusedInvitationsAreWordedForTheUser_data()
    {
        // The rows name a state and not a code, because a code exists only after the test body has
        // created the invitation.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addRow("revoked") << "revoked" << QStringLiteral("Приглашение было отозвано.");
        QTest::addRow("unknown") << "unknown" << QStringLiteral("Приглашение не найдено.");
        QTest::addRow("own lobby") << "master" << QStringLiteral("Вы уже являетесь мастером этого лобби.");
    }
    void refusedInvitationsAreWordedForTheUser()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        // The seeded lobby 1 "Тени над Элморой" is the master's.
        const LobbyInvitation invitation =
            testsupport::await(m_master.lobbies().createInvitation(1, QStringLiteral("observer")));
        QString code = invitation.token.value_or(QString());
        Seat* seat = &m_player;
        if (state == QLatin1String("revoked")) {
            testsupport::await(m_master.lobbies().revokeInvitation(invitation, 1));
        } else if (state == QLatin1String("unknown")) {
            code = QStringLiteral("no/such code");
        } else {
            // The invitation stays valid here; what makes it refusable is that the lobby's own
            // master uses it.
            seat = &m_master;
        }
        try {
            testsupport::await(seat->lobbies().acceptInvitation(code));
            QFAIL("the invitation was accepted");
        } catch (const LobbyInvitationException& refused) {
            QCOMPARE(refused.message(), message);
        }
        // The invitation offers the observer role, while the player already has the player role in
        // lobby 1. An unchanged role shows that the refused attempt had no effect.
        QCOMPARE(read(m_player, 1).summary.currentUserRole, QStringLiteral("player"));
    }
};

QTEST_GUILESS_MAIN(E2eLobbiesTest)
#include "e2e_lobbies_test.moc"
