/*
 * Tests the auth controller over real local parts, namely a preferences file, a session store, a
 * database and an HTTP client, with a scripted backend as the server. init builds all of them in a
 * new folder; useBackendAt rebuilds only the client, repository and controller, which leaves the
 * local data in place much as a restart would. The controller gets its store, the wipe and the
 * push revocation as callables, so a test can make one of them fail. Outcomes are read from its
 * state and transitions, the log, the stored value, the row counts and the requests the backend
 * received.
 */
#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "core/storage/api_snapshots_table.h"
#include "core/storage/app_database.h"
#include "core/storage/data_protector_secret_box.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/storage/preferences_store.h"
#include "features/auth/application/auth_bootstrap.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/data/laravel_auth_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The stored session that many tests begin with. Its token is expected in the Authorization header
// and its address in the log lines.
const AuthSession ann{QStringLiteral("1|ann-token"), QStringLiteral("42"), QStringLiteral("Ann"),
                      QStringLiteral("ann@example.com")};

// The body of a successful login or registration. The id goes out as a JSON number while
// AuthSession holds text, so 5 is expected back as "5".
Json sessionAnswer(const QString& token, const QString& email, int id = 42, const QString& name = "Ann")
{
    return Json{{"token", token.toStdString()},
                {"user", {{"id", id}, {"name", name.toStdString()}, {"email", email.toStdString()}}}};
}

// Counts the push revocations the controller asks for; fails them when told to.
struct PushRevocations {
    int calls = 0;
    bool fail = false;
};

// Takes the shared pointer by value, so the coroutine keeps the counter alive while it runs. The
// call is counted before the failure is thrown, so a failed revocation still counts as one.
QCoro::Task<> revoke(std::shared_ptr<PushRevocations> revocations)
{
    ++revocations->calls;
    if (revocations->fail) {
        throw StateFailure(QStringLiteral("push service unavailable"));
    }
    co_return;
}

// Wraps a store that already exists in a task, because the controller expects to obtain its store
// asynchronously.
QCoro::Task<std::shared_ptr<AuthSessionStore>> ready(std::shared_ptr<AuthSessionStore> store)
{
    co_return store;
}

// The port number is read while the server still listens, and the server ends on return. A
// connection to that port then finds nobody, which the tests use as being offline.
int closedPort()
{
    FakeBackend gone;
    return gone.port();
}

// These rows are only counted and wiped, not sent, so the id is all that has to differ between
// them.
PendingSyncCommand queuedCommand(const QString& id)
{
    PendingSyncCommand row;
    row.commandId = id;
    row.createdAt = QDateTime::currentDateTimeUtc();
    row.targetId = 7;
    row.baseVersion = 3;
    row.type = QStringLiteral("update_gameplay");
    row.payloadJson = QStringLiteral("{}");
    row.insertedAt = row.createdAt;
    return row;
}

} // namespace

class AuthControllerTest : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order. With the folder first and the controller after the
    // parts it uses, nothing outlives what it depends on, even without cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<AppLogController> m_log;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<LaravelAuthRepository> m_repository;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<AuthSessionStore> m_store;
    std::unique_ptr<AppDatabase> m_database;
    std::shared_ptr<PushRevocations> m_revocations;
    std::unique_ptr<AuthController> m_controller;
    // The state changes since the controller was made or the list was last cleared, each as
    // previous and next.
    QList<std::pair<AuthState, AuthState>> m_transitions;

    // Moves the program to another address. The controller and repository go first because they
    // were built on the client being replaced. The new controller starts signed out, so a test
    // that needs the stored session in memory has to restore it again.
    void useBackendAt(const QUrl& baseUrl)
    {
        m_controller.reset();
        m_repository.reset();
        // Limits of two seconds keep a request that gets no answer from holding up the test.
        m_client = std::make_unique<ApiClient>(baseUrl, m_log.get(), ApiClientTimeouts{2000ms, 2000ms});
        m_repository = std::make_unique<LaravelAuthRepository>(*m_client);
        makeController();
    }

    void makeController()
    {
        // The callables capture these locals and not the test object. The shared pointers keep the
        // store and counter alive for them; the database is a bare pointer, so it has to outlive
        // the controller.
        std::shared_ptr<AuthSessionStore> store = m_store;
        AppDatabase* database = m_database.get();
        std::shared_ptr<PushRevocations> revocations = m_revocations;
        m_controller = std::make_unique<AuthController>(
            *m_log, *m_repository, [store] { return ready(store); },
            [database] { return database->clearPrivateData(); }, [revocations] { return revoke(revocations); });
        // Each new controller begins with an empty history, so the counts in the tests concern it
        // alone.
        m_transitions.clear();
        connect(m_controller.get(), &AuthController::stateChanged, this,
                [this](const AuthState& previous, const AuthState& next) {
                    m_transitions.append({previous, next});
                });
    }

    [[nodiscard]] std::optional<AuthSession> stored() { return testsupport::await(m_store->load()); }
    // Looks at the raw value, past the store and its decoding. Empty means that the key is gone,
    // while a value that is present but unreadable would still show up here.
    [[nodiscard]] std::optional<QString> storedText() const
    {
        const QSettings settings(m_preferences->filePath(), QSettings::IniFormat);
        const QVariant value = settings.value(AuthSessionStore::storageKey);
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }

    // Writes two queued commands and one cached answer. This is the 3 that tests expect from
    // privateRows when nothing may be lost.
    void fillPrivateData()
    {
        testsupport::await(m_database->insert<PendingSyncCommandsTable>(queuedCommand(QStringLiteral("c-1"))));
        testsupport::await(m_database->insert<PendingSyncCommandsTable>(queuedCommand(QStringLiteral("c-2"))));
        testsupport::await(m_database->insert<ApiSnapshotsTable>(
            ApiSnapshot{QStringLiteral("characters"), QStringLiteral("{}"), QDateTime::currentDateTimeUtc()}));
    }
    // Adds up both tables, so 0 means that both are empty.
    [[nodiscard]] qsizetype privateRows()
    {
        return testsupport::await(m_database->select<PendingSyncCommandsTable>()).size() +
               testsupport::await(m_database->select<ApiSnapshotsTable>()).size();
    }

    [[nodiscard]] QStringList authLog() const { return testsupport::logMessages(*m_log, AppLogKind::auth); }
    [[nodiscard]] QStringList errorLog() const { return testsupport::logMessages(*m_log, AppLogKind::error); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Set before the objects below are built, so that anything reading APPDATA ends up in the
        // test's own folder. cleanup removes the variable.
        qputenv("APPDATA", m_dir->filePath(QStringLiteral("appdata")).toUtf8());
        m_backend = std::make_unique<FakeBackend>();
        m_log = std::make_unique<AppLogController>();
        m_preferences = testsupport::await(PreferencesStore::open(m_dir->filePath(QStringLiteral("prefs.ini"))));
        // The key file sits in the same folder as the preferences, so neither is carried into
        // another test.
        m_store = std::make_shared<AuthSessionStore>(
            m_preferences, std::make_shared<DataProtectorSecretBox>(m_dir->filePath(QStringLiteral("protection.key"))));
        m_database = std::make_unique<AppDatabase>(m_dir->filePath(QStringLiteral("emberhall.sqlite")));
        m_revocations = std::make_shared<PushRevocations>();
        // Has to come last, because it makes the controller from the store, database and counter
        // created above.
        useBackendAt(QUrl(m_backend->baseUrl()));
    }
    void cleanup()
    {
        // The controller goes before everything it uses, and the log goes after the client, which
        // holds a pointer to it.
        m_controller.reset();
        m_repository.reset();
        m_client.reset();
        m_database.reset();
        m_store.reset();
        m_preferences.reset();
        m_backend.reset();
        m_log.reset();
        qunsetenv("APPDATA");
    }

    void startsSignedOut()
    {
        // Being signed out is a state with data whose session is empty; it is neither an error nor
        // loading.
        QVERIFY(m_controller->state().hasData());
        QCOMPARE(m_controller->session(), std::nullopt);
    }

    // --- restoreSession ---

    void restoreWithoutStoredSession()
    {
        testsupport::await(m_controller->restoreSession());
        QCOMPARE(authLog(), (QStringList{"auth.restore begin", "auth.restore no persisted session"}));
        QVERIFY(m_controller->state().hasData());
        QCOMPARE(m_controller->session(), std::nullopt);
        // Without a stored token there is nothing to check, so the server is not asked.
        QVERIFY(m_backend->requests().isEmpty());
    }

    void restoreTakesTheServersUserWithoutStoringIt()
    {
        testsupport::await(m_store->save(ann));
        m_backend->on("GET", "/auth/me",
                      FakeResponse::json(Json{{"user", {{"id", 42}, {"name", "Ann Lee"}, {"email", "ann@new.org"}}}}));

        testsupport::await(m_controller->restoreSession());

        // The restored session joins the stored token with the user fields from the answer.
        const AuthSession fresh{ann.token, "42", "Ann Lee", "ann@new.org"};
        QCOMPARE(m_controller->session(), std::optional<AuthSession>(fresh));
        QCOMPARE(authLog(), (QStringList{"auth.restore begin", "auth.restore success ann@new.org"}));
        QCOMPARE(m_backend->requestsTo("GET", "/auth/me").first().header("Authorization"),
                 QStringLiteral("Bearer 1|ann-token"));
        // The new name and address live in memory only; the store still gives the old ones.
        QCOMPARE(stored(), std::optional<AuthSession>(ann));
        // Never passes through loading.
        for (const auto& [previous, next] : m_transitions) {
            QVERIFY(!next.isLoading());
        }
    }

    void restoreOfflineKeepsTheStoredSession()
    {
        testsupport::await(m_store->save(ann));
        fillPrivateData();
        // The session and rows were written beforehand and stay in place, since only the client
        // side is rebuilt.
        useBackendAt(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort())));

        testsupport::await(m_controller->restoreSession());

        // With no answer to take user data from, the stored session is used as it is, and the log
        // line names its address.
        QCOMPARE(m_controller->session(), std::optional<AuthSession>(ann));
        QVERIFY(authLog().contains(QStringLiteral("auth.restore success ann@example.com")));
        QCOMPARE(stored(), std::optional<AuthSession>(ann));
        QCOMPARE(privateRows(), 3);
    }

    void rejectedTokenEndsTheSessionAndWipesPrivateData_data()
    {
        // The rows share only the status 401. A missing body or an HTML page must not turn the
        // refusal into an inconclusive answer.
        QTest::addColumn<FakeResponse>("answer");
        QTest::addRow("unauthenticated") << FakeResponse::json(Json{{"message", "Unauthenticated."}}, 401);
        QTest::addRow("unauthenticated without a body") << FakeResponse::empty(401);
        QTest::addRow("unauthenticated with a page") << FakeResponse::text("<h1>401</h1>", 401, "text/html");
    }
    void rejectedTokenEndsTheSessionAndWipesPrivateData()
    {
        QFETCH(FakeResponse, answer);
        testsupport::await(m_store->save(ann));
        fillPrivateData();
        QCOMPARE(privateRows(), 3);
        m_backend->on("GET", "/auth/me", answer);

        testsupport::await(m_controller->restoreSession());

        // Filtered by prefix, because the client writes to the same log and its lines are not the
        // subject here.
        QCOMPARE(errorLog().filter(QStringLiteral("auth.")), QStringList{"auth.restore invalid persisted token"});
        QVERIFY(!authLog().join(' ').contains(QStringLiteral("auth.restore success")));
        QVERIFY(m_controller->state().hasData());
        QCOMPARE(m_controller->session(), std::nullopt);
        // Checks the raw value, so an entry left behind in an unreadable form would be noticed
        // too.
        QVERIFY(!storedText());
        QCOMPARE(testsupport::await(m_database->select<PendingSyncCommandsTable>()).size(), 0);
        QCOMPARE(testsupport::await(m_database->select<ApiSnapshotsTable>()).size(), 0);
        // A token the server has refused ends the session without the push revocation that belongs
        // to a logout.
        QCOMPARE(m_revocations->calls, 0);
    }

    // Only a refused token ends the session. A server that is busy, broken, limiting its callers or
    // answering nonsense, or a connection that cannot be secured, proves nothing about the token: the
    // user keeps the session and every queued command and cached answer, as when offline.
    void inconclusiveCheckKeepsTheSessionAndEveryRow_data()
    {
        // The rows are of three kinds: statuses other than 401, a 200 whose body does not hold a
        // readable user, and a connection that fails before any answer.
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<bool>("secureConnection");
        QTest::addRow("server error") << FakeResponse::empty(500) << false;
        QTest::addRow("unavailable") << FakeResponse::json(Json{{"message", "Maintenance."}}, 503) << false;
        QTest::addRow("too many requests") << FakeResponse::json(Json{{"message", "Too Many Attempts."}}, 429) << false;
        // 403 is close to 401 in meaning, but it refuses an action and not the token, so the
        // session must stay.
        QTest::addRow("forbidden") << FakeResponse::json(Json{{"message", "This action is unauthorized."}}, 403)
                                   << false;
        QTest::addRow("not found page") << FakeResponse::text("<h1>404</h1>", 404, "text/html") << false;
        QTest::addRow("proxy authentication") << FakeResponse::json(Json{{"message", "Proxy."}}, 407) << false;
        QTest::addRow("success with a list") << FakeResponse::json(Json::array()) << false;
        QTest::addRow("success with a text") << FakeResponse::text("OK", 200) << false;
        QTest::addRow("success without a body") << FakeResponse::empty(200) << false;
        QTest::addRow("user not an object") << FakeResponse::json(Json{{"user", "ann"}}) << false;
        // The id is usable here; a single field of the wrong type is enough to make the answer
        // count as unreadable.
        QTest::addRow("name not a text") << FakeResponse::json(Json{{"user", {{"id", 1}, {"name", 5}}}}) << false;
        // The scripted answer holds a proper user, but it is not reached, as the handshake fails
        // first.
        QTest::addRow("tls handshake fails") << FakeResponse::json(Json{{"user", {{"id", 1}}}}) << true;
    }
    void inconclusiveCheckKeepsTheSessionAndEveryRow()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(bool, secureConnection);
        testsupport::await(m_store->save(ann));
        fillPrivateData();
        // The script belongs to the backend object, which useBackendAt leaves alone, so it holds
        // for either address.
        m_backend->on("GET", "/auth/me", answer);
        if (secureConnection) {
            // A plain HTTP server spoken to over TLS: the handshake fails before any answer.
            useBackendAt(QUrl(QStringLiteral("https://127.0.0.1:%1/api").arg(m_backend->port())));
        }

        testsupport::await(m_controller->restoreSession());

        QCOMPARE(m_controller->session(), std::optional<AuthSession>(ann));
        QCOMPARE(stored(), std::optional<AuthSession>(ann));
        QCOMPARE(privateRows(), 3);
        QVERIFY(!errorLog().contains(QStringLiteral("auth.restore invalid persisted token")));
        // The restore is logged as a success even though the check remained open, with the stored
        // address.
        QVERIFY(authLog().contains(QStringLiteral("auth.restore success ann@example.com")));
    }

    // An unverified session is checked again: the server's later word settles it.
    void uncheckedSessionIsCheckedAgain_data()
    {
        // "later" is the answer to the second check. A refusal clears both flags: the session is
        // gone, so nothing is left to verify.
        QTest::addColumn<FakeResponse>("later");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("stillUnverified");
        QTest::addRow("confirmed") << FakeResponse::json(Json{{"user", {{"id", 42}, {"email", "ann@new.org"}}}}) << true
                                   << false;
        QTest::addRow("refused") << FakeResponse::json(Json{{"message", "Unauthenticated."}}, 401) << false << false;
        QTest::addRow("still unavailable") << FakeResponse::empty(503) << true << true;
    }
    void uncheckedSessionIsCheckedAgain()
    {
        QFETCH(FakeResponse, later);
        QFETCH(bool, signedIn);
        QFETCH(bool, stillUnverified);
        testsupport::await(m_store->save(ann));
        fillPrivateData();
        // The 503 only serves to produce an unverified session; the answer set further down
        // replaces it for the recheck.
        m_backend->on("GET", "/auth/me", FakeResponse::empty(503));
        testsupport::await(m_controller->restoreSession());
        QVERIFY(m_controller->sessionUnverified());
        QCOMPARE(errorLog().filter(QStringLiteral("auth.restore unverified ")).size(), 1);

        m_backend->on("GET", "/auth/me", later);
        testsupport::await(m_controller->recheckSession());

        // One request from the restore and one from the recheck.
        QCOMPARE(m_backend->requestsTo("GET", "/auth/me").size(), 2);
        QCOMPARE(m_controller->sessionUnverified(), stillUnverified);
        QCOMPARE(m_controller->session().has_value(), signedIn);
        QCOMPARE(stored().has_value(), signedIn);
        // Only the refusal wipes the data: all three rows remain while the user is signed in, none
        // afterwards.
        QCOMPARE(privateRows(), signedIn ? 3 : 0);
        // New user data arrives only with a confirmation; after another 503 the session stays as
        // it was stored.
        if (signedIn && !stillUnverified) {
            QCOMPARE(m_controller->session()->email, QStringLiteral("ann@new.org"));
            QVERIFY(authLog().contains(QStringLiteral("auth.recheck success ann@new.org")));
        }
        if (!signedIn) {
            // The recheck logs under its own name, so its refusal can be told from one during a
            // restore.
            QVERIFY(errorLog().contains(QStringLiteral("auth.recheck invalid persisted token")));
        }
    }

    // Without anyone asking, the check comes back on its own, waiting longer each time.
    void recheckRunsByItselfUntilTheServerAnswers()
    {
        // Set before the restore, which starts the waiting. With such short delays three further
        // checks fit easily into the limit of five seconds.
        m_controller->setRecheckDelays(50ms, 100ms);
        testsupport::await(m_store->save(ann));
        // The answers are used one after another: the restore gets the 503, and the checks that
        // follow get 429, 502 and finally the user. That makes the four requests counted below.
        m_backend->on("GET", "/auth/me",
                      QList<FakeResponse>{FakeResponse::empty(503), FakeResponse::empty(429), FakeResponse::empty(502),
                                          FakeResponse::json(Json{{"user", {{"id", 42}, {"email", "ann@new.org"}}}})});
        testsupport::await(m_controller->restoreSession());
        QVERIFY(m_controller->sessionUnverified());

        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->sessionUnverified(), 5000);
        QCOMPARE(m_controller->session()->email, QStringLiteral("ann@new.org"));
        QCOMPARE(m_backend->requestsTo("GET", "/auth/me").size(), 4);
        // Settled: no further check.
        QTest::qWait(300);
        // The 300 ms of waiting are well above the delays set at the start, so a check still
        // scheduled would have raised the count.
        QCOMPARE(m_backend->requestsTo("GET", "/auth/me").size(), 4);
    }

    // A verified session, or one the user has left, is not checked again.
    void recheckLeavesSettledSessionsAlone()
    {
        testsupport::await(m_store->save(ann));
        m_backend->on("GET", "/auth/me",
                      FakeResponse::json(Json{{"user", {{"id", 42}, {"email", "ann@example.com"}}}}));
        testsupport::await(m_controller->restoreSession());
        QVERIFY(!m_controller->sessionUnverified());
        testsupport::await(m_controller->recheckSession());
        // The one request is the restore's own; for a verified session the recheck returns without
        // asking the server.
        QCOMPARE(m_backend->requestsTo("GET", "/auth/me").size(), 1);

        m_backend->on("GET", "/auth/me", FakeResponse::empty(503));
        testsupport::await(m_controller->restoreSession());
        // A session confirmed earlier becomes unverified again when a later restore gets no
        // verdict.
        QVERIFY(m_controller->sessionUnverified());
        m_backend->on("POST", "/auth/logout", FakeResponse::empty(204));
        testsupport::await(m_controller->logout());
        QVERIFY(!m_controller->sessionUnverified());
        testsupport::await(m_controller->recheckSession());
        // One request for each of the two restores. The recheck after logout added none, as there
        // is no session left to check.
        QCOMPARE(m_backend->requestsTo("GET", "/auth/me").size(), 2);
    }

    // The user signs out while a check is on its way: its verdict no longer matters.
    void verdictOnAGoneSessionIsIgnored()
    {
        testsupport::await(m_store->save(ann));
        fillPrivateData();
        m_backend->on("GET", "/auth/me", FakeResponse::empty(503));
        testsupport::await(m_controller->restoreSession());
        // The delay of 200 ms leaves time for the login to finish before the verdict on the old
        // session arrives.
        m_backend->on("GET", "/auth/me",
                      FakeResponse::json(Json{{"user", {{"id", 42}, {"email", "ann@example.com"}}}}).after(200ms));
        m_backend->on("POST", "/auth/login", FakeResponse::json(sessionAnswer("5|bob", "bob@example.com", 5, "Bob")));

        // The check starts here and is kept unfinished. It is awaited after the login, so its late
        // answer has been handled before the comparisons.
        auto check = m_controller->recheckSession();
        QVERIFY(testsupport::await(m_controller->login("bob@example.com", "pw")).isSuccess());
        testsupport::await(std::move(check));

        // The late answer confirms Ann's session. Applying it would put her back in the place of
        // Bob, who has signed in meanwhile.
        QCOMPARE(m_controller->session()->email, QStringLiteral("bob@example.com"));
        QCOMPARE(stored()->token, QStringLiteral("5|bob"));
        QVERIFY(!m_controller->sessionUnverified());
    }

    void unreadableStoredSessionFailsTheBootstrap()
    {
        // A value that is present but cannot be decoded is an error, unlike a missing one, which
        // means being signed out.
        m_preferences->setString(AuthSessionStore::storageKey, QStringLiteral("garbage"));
        // Creating the bootstrap is enough to start the restore; the test only waits for it to
        // end.
        AuthBootstrap bootstrap(*m_controller);
        QTRY_VERIFY(!bootstrap.state().isLoading());
        QVERIFY(bootstrap.state().hasError());
        QCOMPARE(m_controller->session(), std::nullopt);
        QVERIFY(m_backend->requests().isEmpty());
    }

    void bootstrapRestoresOnce()
    {
        testsupport::await(m_store->save(ann));
        m_backend->on("GET", "/auth/me",
                      FakeResponse::json(Json{{"user", {{"id", 42}, {"email", "ann@example.com"}}}}));
        AuthBootstrap bootstrap(*m_controller);
        QTRY_VERIFY(bootstrap.state().hasData());
        QCOMPARE(m_controller->session()->email, QStringLiteral("ann@example.com"));
        // Exactly one request shows that the bootstrap does not repeat a restore that succeeded.
        QCOMPARE(m_backend->requestsTo("GET", "/auth/me").size(), 1);
    }

    // --- login and register ---

    void signInStoresTheSession_data()
    {
        // Both ways in run through the same checks and differ only in path, log prefix and the two
        // extra fields of a registration.
        QTest::addColumn<bool>("registration");
        QTest::addRow("login") << false;
        QTest::addRow("register") << true;
    }
    void signInStoresTheSession()
    {
        QFETCH(bool, registration);
        const QString path = registration ? QStringLiteral("/auth/register") : QStringLiteral("/auth/login");
        const QString area = registration ? QStringLiteral("auth.register") : QStringLiteral("auth.login");
        m_backend->on("POST", path, FakeResponse::json(sessionAnswer("5|fresh", "ann@example.com", 5)));

        const Result<AuthSession> result =
            registration
                ? testsupport::await(m_controller->registerAccount(QStringLiteral("  ann@example.com \t"),
                                                                   QStringLiteral(" Ann "), QStringLiteral(" pw "),
                                                                   QStringLiteral(" @ann ")))
                : testsupport::await(
                      m_controller->login(QStringLiteral("  ann@example.com \t"), QStringLiteral(" pw ")));

        QVERIFY(result.isSuccess());
        const AuthSession expected{"5|fresh", "5", "Ann", "ann@example.com"};
        QCOMPARE(result.value(), expected);
        QCOMPARE(m_controller->session(), std::optional<AuthSession>(expected));
        QCOMPARE(stored(), std::optional<AuthSession>(expected));
        // The log shows the address without the blanks that were typed around it.
        QCOMPARE(authLog(), (QStringList{area + " submit ann@example.com", area + " success ann@example.com"}));

        const Json body = m_backend->requestsTo("POST", path).first().json.value();
        QCOMPARE(body["email"].get<std::string>(), std::string("ann@example.com"));
        // The password keeps its blanks, because they may be part of it, while the address, the
        // name and the nickname are trimmed.
        QCOMPARE(body["password"].get<std::string>(), std::string(" pw "));
        if (registration) {
            QCOMPARE(body["name"].get<std::string>(), std::string("Ann"));
            QCOMPARE(body["tg_nickname"].get<std::string>(), std::string("@ann"));
        }

        // data (nothing) -> loading keeping it -> data with the session
        QCOMPARE(m_transitions.size(), 2);
        QVERIFY(m_transitions[0].second.isLoading());
        QVERIFY(m_transitions[0].second.hasValue());
        // There are two levels here: the state has a value, and that value is an empty session,
        // meaning that nobody was signed in before.
        QCOMPARE(*m_transitions[0].second.value(), std::nullopt);
        QCOMPARE(AuthController::sessionOf(m_transitions[1].first), std::nullopt);
        QCOMPARE(AuthController::sessionOf(m_transitions[1].second), std::optional<AuthSession>(expected));
        // previousState gives the state just before the present one, which after a finished
        // sign-in is the loading state.
        QVERIFY(m_controller->previousState().isLoading());
    }

    void signInKeepsThePreviousSessionWhileLoading()
    {
        // The answers are used in order. The second is delayed by 100 ms so that the loading state
        // can be looked at while the request is open.
        m_backend->on("POST", "/auth/login",
                      QList<FakeResponse>{FakeResponse::json(sessionAnswer("1|a", "ann@example.com")),
                                          FakeResponse::json(sessionAnswer("2|b", "bob@example.com")).after(100ms)});
        QVERIFY(testsupport::await(m_controller->login("ann@example.com", "pw")).isSuccess());

        // The call runs as far as its first wait before it returns, so the state is already
        // loading on the next line without the event loop turning.
        auto pending = m_controller->login(QStringLiteral("bob@example.com"), QStringLiteral("pw"));
        QVERIFY(m_controller->state().isLoading());
        // Whoever was signed in stays visible until the new answer arrives; dropping the session
        // at once would show a signed-out program in between.
        QCOMPARE(m_controller->session()->email, QStringLiteral("ann@example.com"));
        QVERIFY(testsupport::await(std::move(pending)).isSuccess());
        QCOMPARE(m_controller->session()->email, QStringLiteral("bob@example.com"));
        QCOMPARE(stored()->token, QStringLiteral("2|b"));
    }

    void failedSignInShowsItsMessageAndStoresNothing()
    {
        // The answer carries a general message and one for a field; the field's message is the one
        // expected in the result, the state and the log.
        m_backend->on("POST", "/auth/login",
                      FakeResponse::json(Json{{"message", "bad"}, {"errors", {{"email", {"Неверные данные."}}}}}, 422));

        const Result<AuthSession> result = testsupport::await(m_controller->login("ann@example.com", "pw"));

        QVERIFY(result.isFailure());
        QCOMPARE(result.message(), QStringLiteral("Неверные данные."));
        QVERIFY(m_controller->state().hasError());
        QCOMPARE(m_controller->state().errorText(), QStringLiteral("Неверные данные."));
        QCOMPARE(m_controller->session(), std::nullopt);
        QVERIFY(!storedText());
        QCOMPARE(errorLog().filter(QStringLiteral("auth.")), QStringList{"auth.login failed Неверные данные."});

        // From the error state a new attempt loads without a previous value.
        m_backend->on("POST", "/auth/login", FakeResponse::json(sessionAnswer("1|a", "ann@example.com")).after(50ms));
        auto retry = m_controller->login("ann@example.com", "pw");
        QVERIFY(m_controller->state().isLoading());
        // In contrast to a sign-in that starts from data, an error state has no value to keep
        // while loading.
        QVERIFY(!m_controller->state().hasValue());
        QVERIFY(testsupport::await(std::move(retry)).isSuccess());
        QVERIFY(m_controller->state().hasData());
    }

    void signInOfflineFailsWithoutFallingBack()
    {
        // This session is stored but not restored, so the controller is signed out when the
        // attempt begins.
        testsupport::await(m_store->save(ann));
        useBackendAt(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort())));
        const Result<AuthSession> result = testsupport::await(m_controller->login("bob@example.com", "pw"));
        // A restore may fall back on the stored session when offline, but a sign-in with other
        // credentials may not: it fails.
        QVERIFY(result.isFailure());
        QVERIFY(m_controller->state().hasError());
        // The failed attempt leaves the earlier session in the store untouched.
        QCOMPARE(stored(), std::optional<AuthSession>(ann));
    }

    void malformedAnswerFailsTheCallAndShowsTheError()
    {
        m_backend->on("POST", "/auth/login", FakeResponse::json(Json{{"token", "t"}, {"user", "not an object"}}));
        // A refused sign-in comes back as a failed result, but an unreadable answer throws out of
        // the call. The state must show the error in this case too, or the screen would stay
        // loading.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, testsupport::await(m_controller->login("ann@example.com", "pw")));
        QVERIFY(m_controller->state().hasError());
        // The screen reads a plain sentence, the log the detail.
        QCOMPARE(m_controller->state().errorText(), QStringLiteral("Не удалось прочитать полученные данные."));
        QVERIFY(!storedText());
        QCOMPARE(errorLog().filter(QStringLiteral("auth.login failed ")),
                 QStringList{"auth.login failed unreadable data: expected an object in 'user', found string"});
    }

    // --- logout ---

    void logoutRevokesAndClearsEverything()
    {
        m_backend->on("POST", "/auth/login", FakeResponse::json(sessionAnswer("1|ann-token", "ann@example.com")));
        m_backend->on("POST", "/auth/logout", FakeResponse::empty(204));
        QVERIFY(testsupport::await(m_controller->login("ann@example.com", "pw")).isSuccess());
        fillPrivateData();
        // Forgets the changes made by the login, so the count below concerns the logout alone.
        m_transitions.clear();

        testsupport::await(m_controller->logout());

        QCOMPARE(m_revocations->calls, 1);
        const auto requests = m_backend->requestsTo("POST", "/auth/logout");
        QCOMPARE(requests.size(), 1);
        // The request still carries the token, so the session has to be available until the server
        // has been told.
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer 1|ann-token"));
        QVERIFY(!storedText());
        QCOMPARE(privateRows(), 0);
        // Skips the two lines that the login wrote, submit and success.
        QCOMPARE(authLog().mid(2),
                 (QStringList{"auth.logout begin ann@example.com", "auth.logout cleared local session"}));
        // One step from signed in to signed out: a logout shows no loading state in between.
        QCOMPARE(m_transitions.size(), 1);
        QCOMPARE(AuthController::sessionOf(m_transitions[0].first)->email, QStringLiteral("ann@example.com"));
        QVERIFY(m_transitions[0].second.hasData());
        QCOMPARE(m_controller->session(), std::nullopt);
    }

    void logoutGoesOnWhateverTheServerOrPushSay_data()
    {
        // The two failures are independent, and the last row combines them. None of them may keep
        // the local data from being wiped.
        QTest::addColumn<bool>("pushFails");
        QTest::addColumn<bool>("offline");
        QTest::addRow("push revocation fails") << true << false;
        QTest::addRow("server unreachable") << false << true;
        QTest::addRow("both") << true << true;
    }
    void logoutGoesOnWhateverTheServerOrPushSay()
    {
        QFETCH(bool, pushFails);
        QFETCH(bool, offline);
        testsupport::await(m_store->save(ann));
        m_backend->on("GET", "/auth/me",
                      FakeResponse::json(Json{{"user", {{"id", 42}, {"email", "ann@example.com"}}}}));
        testsupport::await(m_controller->restoreSession());
        QVERIFY(m_controller->session());
        fillPrivateData();
        if (offline) {
            useBackendAt(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort())));
            testsupport::await(m_store->save(ann));
            // The rebuilt controller starts signed out. Without a restore the logout would be
            // anonymous and would not ask for the push revocation.
            testsupport::await(m_controller->restoreSession()); // offline: keeps the stored session
        } else {
            // While the server can be reached it answers the logout with an error, so a push
            // failure on its own is accompanied by a failing server request as well.
            m_backend->on("POST", "/auth/logout", FakeResponse::empty(500));
        }
        m_revocations->fail = pushFails;

        testsupport::await(m_controller->logout());

        QCOMPARE(m_revocations->calls, 1);
        // A failed revocation leaves a log line but does not stop the logout, whose remaining
        // effects are checked below.
        const QStringList errors = errorLog().filter(QStringLiteral("push.revoke failed "));
        QCOMPARE(errors.size(), pushFails ? 1 : 0);
        if (pushFails) {
            // The words "Bad state: " are not part of the text thrown by revoke; they are added on
            // the way from StateFailure to the log.
            QCOMPARE(errors.first(), QStringLiteral("push.revoke failed Bad state: push service unavailable"));
        }
        QVERIFY(!storedText());
        QCOMPARE(privateRows(), 0);
        QVERIFY(authLog().contains(QStringLiteral("auth.logout cleared local session")));
        QCOMPARE(m_controller->session(), std::nullopt);
    }

    void logoutWithEmptyTokenStillClears()
    {
        testsupport::await(m_store->save(AuthSession{QString(), "42", "Ann", "ann@example.com"}));
        // Being offline keeps the server from refusing the empty token, which would end the
        // session before the logout.
        useBackendAt(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort())));
        testsupport::await(m_controller->restoreSession());
        // Makes sure that a session with an empty token is in place; without one, this would
        // repeat the signed-out case.
        QCOMPARE(m_controller->session()->token, QString());
        fillPrivateData();
        m_backend->clearRequests();

        testsupport::await(m_controller->logout());

        // There is nothing to revoke without a token, so neither the push service nor the server
        // is asked.
        QCOMPARE(m_revocations->calls, 0);
        // Looked up in the client's log and not at the backend, because the client points at a
        // closed port and the backend would not see the request anyway.
        QVERIFY(
            testsupport::logMessages(*m_log, std::nullopt, QStringLiteral("http.request POST /auth/logout")).isEmpty());
        QVERIFY(!storedText());
        QCOMPARE(privateRows(), 0);
        // The address is logged because a session exists, though its token is empty; "[anonymous]"
        // is left for having no session at all.
        QVERIFY(authLog().contains(QStringLiteral("auth.logout begin ann@example.com")));
        QCOMPARE(m_controller->session(), std::nullopt);
    }

    void logoutWhileSignedOutIsAnonymousAndStillClears()
    {
        testsupport::await(m_store->save(ann)); // stored but never restored
        fillPrivateData();

        testsupport::await(m_controller->logout());

        QCOMPARE(authLog(), (QStringList{"auth.logout begin [anonymous]", "auth.logout cleared local session"}));
        // Only a session in memory leads to revocations. The stored one is removed without its
        // token being used.
        QCOMPARE(m_revocations->calls, 0);
        QVERIFY(m_backend->requests().isEmpty());
        // The wipe does not depend on being signed in, so a session left in the store cannot come
        // back at the next start.
        QVERIFY(!storedText());
        QCOMPARE(privateRows(), 0);
    }

    void logoutThatCannotWipeStillSignsOutAndReportsIt()
    {
        testsupport::await(m_store->save(ann));
        // With the database closed, the clearPrivateData callable given to the controller fails.
        m_database->close();

        // Unlike a failing server or push service, a failed wipe reaches the caller, since private
        // rows may remain on the device.
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(m_controller->logout()));

        // The stored session is gone even so, and the failure is not reported as a clean sign-out.
        QVERIFY(!storedText());
        QVERIFY(!authLog().contains(QStringLiteral("auth.logout cleared local session")));
        // No restore ran in this test, so the session was empty from the start; the check shows
        // that the failure has not brought one in.
        QCOMPARE(m_controller->session(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(AuthControllerTest)
#include "auth_controller_test.moc"
