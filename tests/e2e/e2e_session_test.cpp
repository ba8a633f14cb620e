/*
 * Follows a session from sign-in to sign-out by building application scopes over a folder; a
 * second scope over the same folder plays the next start of the program. One backend serves the
 * whole class, while each test gets a new folder, so local data is not carried over but the
 * server's state is. Tests with several starts close each earlier scope in its own block before
 * opening the next. Results are read from the controller, the session store, the log and the local
 * database, and sometimes from the backend directly.
 */
#include "app/app_scope.h"
#include "core/logging/app_log_controller.h"
#include "core/storage/api_snapshot_store.h"
#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/sync/sync_queue.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_bootstrap.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QTemporaryDir>
#include <QTest>

// The program's session against the real local backend: sign-in, a refused sign-in, the restore at
// the next start and sign-out, each through the composition root's own services.
class E2eSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    // Scopes are locals of the tests, so they are gone by the time init replaces the folder and
    // the old one is deleted.
    std::unique_ptr<QTemporaryDir> m_files;

    // Repeated calls within a test use the same folder, which is what lets a later scope find the
    // data of an earlier one.
    AppConfig config() const { return e2e::appConfig(*m_backend, *m_files); }

    static QStringList authLog(AppScope& scope)
    {
        return testsupport::logMessages(scope.appLogControllerProvider(), AppLogKind::auth);
    }

    // Two waits are needed: one for the store, which is handed out asynchronously, and one for its
    // load. This shows what a later start would find, independent of the controller's session in
    // memory.
    static std::optional<AuthSession> storedSession(AppScope& scope)
    {
        return testsupport::await(testsupport::await(scope.authSessionStoreProvider())->load());
    }

    // Selects without a filter, so rows of any status count, not only those waiting to be sent.
    static int queuedRows(AppScope& scope)
    {
        return int(testsupport::await(scope.appDatabaseProvider().select<PendingSyncCommandsTable>()).size());
    }

    // Waits on the bootstrap instead of calling restoreSession, so the program's own start path is
    // tested. It must end with data even when the token is refused or the check cannot finish. A
    // failing QVERIFY leaves only this helper, not the calling test.
    static void restoreAtStart(AppScope& scope)
    {
        AuthBootstrap& bootstrap = scope.authBootstrapProvider();
        testsupport::await(bootstrap.future());
        QVERIFY(bootstrap.state().hasData());
    }

    // Signs in with the demo account and queues one command and one cached answer, the private data
    // that sign-out and a refused restore must wipe.
    AuthSession signInWithPrivateData(AppScope& scope)
    {
        const Result<AuthSession> result =
            testsupport::await(scope.authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        if (!result.isSuccess()) {
            // Only records the failure; the test goes on with an empty session unless it checks
            // currentTestFailed after the call.
            QTest::qFail(qPrintable(QStringLiteral("sign-in failed: ") + result.message()), __FILE__, __LINE__);
            return {};
        }
        const auto characters = e2e::characterIds(*m_backend, result.value().token.toStdString());
        if (characters.empty()) {
            QTest::qFail("the demo account has no characters", __FILE__, __LINE__);
            return {};
        }
        // The command needs a character of this account, hence the lookup above. No flush is asked
        // for, and the tests count on the row still being in the queue afterwards.
        testsupport::await(scope.syncQueueProvider().enqueue(Json{{"field", "temp_hp"}, {"value", 1}}, 1,
                                                             characters.front(), SyncCommandType::updateGameplay));
        testsupport::await(scope.apiSnapshotStoreProvider().put(QStringLiteral("characters"), Json::object()));
        return result.value();
    }

private Q_SLOTS:
    // Started once for the class, so tests must not expect an untouched server; each one that
    // needs a session logs in for itself.
    void initTestCase() { m_backend = e2e::startBackend(); }
    void cleanupTestCase() { m_backend.reset(); }

    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
    }

    void signInHoldsTheSessionAcrossStarts()
    {
        // Kept outside the block so that the token can be compared after the scope that obtained
        // it has closed.
        QString token;
        {
            AppScope scope(config());
            AuthController& auth = scope.authControllerProvider();
            // Blanks around the address are the user's typing, not part of the account.
            const Result<AuthSession> result = testsupport::await(
                auth.login(QStringLiteral("  ") + e2e::demoEmail + QStringLiteral(" "), e2e::demoPassword));
            QVERIFY2(result.isSuccess(), qPrintable(result.message()));
            QCOMPARE(result.value().email, e2e::demoEmail);
            QCOMPARE(result.value().userName, QStringLiteral("Демо Игрок"));
            QVERIFY(!result.value().userId.isEmpty());
            // The returned session must also be the one in memory and the one on disk; the next
            // start has only the last of these.
            QCOMPARE(auth.session(), std::optional<AuthSession>(result.value()));
            QCOMPARE(storedSession(scope), std::optional<AuthSession>(result.value()));
            QVERIFY(authLog(scope).contains(QStringLiteral("auth.login success ") + e2e::demoEmail));
            token = result.value().token;
            // Asks the server past the program, which proves that the token is valid there and not
            // merely stored.
            QCOMPARE(m_backend->get("/api/auth/me", token.toStdString()).status, 200);
        }

        // The next start of the program finds the session and the server confirms it.
        AppScope scope(config());
        restoreAtStart(scope);
        const std::optional<AuthSession> restored = scope.authControllerProvider().session();
        // Guards the dereferences below, which would be undefined on an empty optional.
        QVERIFY(restored);
        QCOMPARE(restored->token, token);
        QCOMPARE(restored->email, e2e::demoEmail);
        QVERIFY(authLog(scope).contains(QStringLiteral("auth.restore success ") + e2e::demoEmail));
    }

    void refusedSignInShowsTheServersMessage_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // A wrong password and an unknown account share one wording, so the message does not tell
        // which of the two was wrong.
        const QString wrongCredentials = QStringLiteral("Неверный адрес электронной почты или пароль.");
        QTest::addRow("wrong password") << e2e::demoEmail << QStringLiteral("demo12346") << wrongCredentials;
        QTest::addRow("unknown account") << QStringLiteral("nobody@emberhall.local") << e2e::demoPassword
                                         << wrongCredentials;
        // The password is sent as typed: blanks around it make it another password.
        QTest::addRow("password with blanks") << e2e::demoEmail << QStringLiteral(" demo12345") << wrongCredentials;
        // A missing password gets a request to enter one, not the wording for wrong credentials.
        QTest::addRow("empty password") << e2e::demoEmail << QString() << QStringLiteral("Введите пароль.");
    }

    void refusedSignInShowsTheServersMessage()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        AppScope scope(config());
        AuthController& auth = scope.authControllerProvider();
        const Result<AuthSession> result = testsupport::await(auth.login(email, password));
        QVERIFY(result.isFailure());
        QCOMPARE(result.message(), message);
        // A refusal must leave an error in the state and no session, neither in memory nor in the
        // store.
        QVERIFY(auth.state().hasError());
        QVERIFY(!auth.session());
        QVERIFY(!storedSession(scope));
        QVERIFY(testsupport::logMessages(scope.appLogControllerProvider(), AppLogKind::error)
                    .contains(QStringLiteral("auth.login failed ") + message));
    }

    void signOutRevokesTheTokenAndWipesLocalData()
    {
        AppScope scope(config());
        const AuthSession session = signInWithPrivateData(scope);
        // The helper cannot abort the test itself. Without this stop, a failed sign-in would
        // continue with an empty token.
        QVERIFY(!QTest::currentTestFailed());
        // Shows that there is something to wipe, so the 0 after logout means removal and not a
        // queue that was empty all along.
        QCOMPARE(queuedRows(scope), 1);

        testsupport::await(scope.authControllerProvider().logout());

        // Uses the copy of the token taken before logout, as the scope no longer has a session to
        // ask for it.
        const DevReply me = m_backend->get("/api/auth/me", session.token.toStdString());
        QCOMPARE(me.status, 401);
        QVERIFY(!scope.authControllerProvider().session());
        QVERIFY(!storedSession(scope));
        QCOMPARE(queuedRows(scope), 0);
        QVERIFY(!testsupport::await(scope.apiSnapshotStoreProvider().get(QStringLiteral("characters"))));
        const QStringList log = authLog(scope);
        QVERIFY(log.contains(QStringLiteral("auth.logout begin ") + e2e::demoEmail));
        QVERIFY(log.contains(QStringLiteral("auth.logout cleared local session")));
    }

    // A session the server no longer knows (signed out on another device) ends at the next start.
    void revokedSessionEndsAtTheNextStart()
    {
        AuthSession session;
        {
            AppScope scope(config());
            session = signInWithPrivateData(scope);
            QVERIFY(!QTest::currentTestFailed());
        }
        // Signs out at the backend directly, so the local files still hold the session and the
        // program learns of it only at its next start.
        QCOMPARE(m_backend->post("/api/auth/logout", Json::object(), session.token.toStdString()).status, 200);

        AppScope scope(config());
        restoreAtStart(scope);
        QVERIFY(!scope.authControllerProvider().session());
        QVERIFY(testsupport::logMessages(scope.appLogControllerProvider(), AppLogKind::error)
                    .contains(QStringLiteral("auth.restore invalid persisted token")));
        QVERIFY(!storedSession(scope));
        // The refused restore wipes the same data as a sign-out: the session, the queued command
        // and the cached answer.
        QCOMPARE(queuedRows(scope), 0);
        QVERIFY(!testsupport::await(scope.apiSnapshotStoreProvider().get(QStringLiteral("characters"))));
    }

    // A start whose session check cannot be completed (here the connection cannot be secured) keeps
    // the session, the queued command and the cached answer; the next start checks again.
    void unfinishedCheckKeepsEverythingUntilTheNextStart()
    {
        AuthSession session;
        {
            AppScope scope(config());
            session = signInWithPrivateData(scope);
            QVERIFY(!QTest::currentTestFailed());
        }

        {
            // The same backend spoken to over TLS: the handshake fails before any answer arrives.
            AppScope scope(AppConfig::inFolder(QStringLiteral("https://127.0.0.1:%1/api").arg(m_backend->port()),
                                               m_files->path()));
            restoreAtStart(scope);
            // The whole session is compared, so the stored user data has to survive along with the
            // token.
            QCOMPARE(scope.authControllerProvider().session(), std::optional<AuthSession>(session));
            QCOMPARE(storedSession(scope), std::optional<AuthSession>(session));
            QCOMPARE(queuedRows(scope), 1);
            QVERIFY(testsupport::await(scope.apiSnapshotStoreProvider().get(QStringLiteral("characters"))));
            // This line marks a token refused by the server. No answer arrived here, so it must
            // not appear.
            QVERIFY(!testsupport::logMessages(scope.appLogControllerProvider(), AppLogKind::error)
                         .contains(QStringLiteral("auth.restore invalid persisted token")));
        }

        // Same folder, plain address again: this time the server can confirm the token, and the
        // command must still be queued.
        AppScope scope(config());
        restoreAtStart(scope);
        QCOMPARE(scope.authControllerProvider().session(), std::optional<AuthSession>(session));
        QCOMPARE(queuedRows(scope), 1);
    }
};

QTEST_GUILESS_MAIN(E2eSessionTest)
#include "e2e_session_test.moc"
