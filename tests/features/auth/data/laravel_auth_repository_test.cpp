/*
 * Runs a LaravelAuthRepository over a real ApiClient against a fake HTTP backend, and checks both
 * the requests it sends and what it makes of the answers. A test scripts an answer with on(),
 * awaits the repository's task, then compares the result and the recorded requests. Sign-in and
 * registration end in a session, in a failure with a text for the user, or in a thrown
 * JsonTypeError when a field has the wrong type. A session check ends as confirmed, rejected or
 * unverified, and logout completes whatever the server says. The tests share the four members that
 * init() builds and cleanup() takes down, so no state passes from one test to the next.
 */
#include "core/api/api_client.h"
#include "core/api/client_label.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "features/auth/data/laravel_auth_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The session handed to fetchCurrentSession. Its token is repeated as a literal in the expected
// "Bearer 1|stored-token" headers, so the two must change together.
const AuthSession stored{QStringLiteral("1|stored-token"), QStringLiteral("42"), QStringLiteral("Ann"),
                         QStringLiteral("ann@example.com")};

// Takes Json values instead of strings so that a row can put null, a number or a list in either
// place. Both keys are written even for null, so rows that need a key to be absent build their
// body by hand.
Json sessionAnswer(Json token, Json user)
{
    Json body = Json::object();
    body["token"] = std::move(token);
    body["user"] = std::move(user);
    return body;
}

// The port of a backend that is gone: connections to it are refused.
int closedPort()
{
    // The port number is copied out before `gone` is destroyed at the end of the function, so the
    // caller gets a number that had a listener a moment ago and has none now.
    FakeBackend gone;
    return gone.port();
}

} // namespace

class LaravelAuthRepositoryTest : public QObject {
    Q_OBJECT
private:
    // The client gets a raw pointer to the log and the repository is built on the client, so the
    // log has to outlive the client and the client the repository.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<AppLogController> m_log;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<LaravelAuthRepository> m_repository;

    // A repository on a client whose backend refuses connections.
    struct Offline {
        // Declared before the repository so that it is destroyed after it. Holding both by pointer
        // also means that returning an Offline by value leaves the ApiClient at the address the
        // repository was built on.
        std::unique_ptr<ApiClient> client;
        std::unique_ptr<LaravelAuthRepository> repository;
    };
    // Writes to the same m_log as the normal client, which lets a test read what the offline
    // client logged. It therefore needs init() to have run, and the result must not outlive the
    // test.
    Offline offline()
    {
        Offline result;
        result.client = std::make_unique<ApiClient>(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort())),
                                                    m_log.get(), ApiClientTimeouts{2000ms, 2000ms});
        result.repository = std::make_unique<LaravelAuthRepository>(*result.client);
        return result;
    }

    // An exception thrown inside the task comes out of await() here, which
    // malformedAnswerFailsTheOperation relies on.
    Result<AuthSession> login(QString email = QStringLiteral("ann@example.com"),
                              QString password = QStringLiteral("secret"))
    {
        return testsupport::await(m_repository->login(email, password));
    }
    // The default address appears in none of the scripted answers, so finding it in a session
    // proves that it came from the argument and not from the server.
    Result<AuthSession> registerAccount(QString email = QStringLiteral("typed@example.com"))
    {
        return testsupport::await(
            m_repository->registerAccount(email, QStringLiteral("Ann"), QStringLiteral("pw"), QStringLiteral("@ann")));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row. Every row thus
    // starts with no recorded requests and a new log, which is what makes the checks for exactly
    // one request valid.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_log = std::make_unique<AppLogController>();
        m_client =
            std::make_unique<ApiClient>(QUrl(m_backend->baseUrl()), m_log.get(), ApiClientTimeouts{2000ms, 2000ms});
        m_repository = std::make_unique<LaravelAuthRepository>(*m_client);
    }
    void cleanup()
    {
        // Users go before what they use: the repository before its client, and the client before
        // the log it points to.
        m_repository.reset();
        m_client.reset();
        m_backend.reset();
        m_log.reset();
    }

    // Covers the whole successful path: the numeric id 5 comes back as the text "5", the spaces
    // around the password survive, and no Authorization header is sent because there is no token
    // yet.
    void loginSendsCredentialsAndClientLabel()
    {
        m_backend->on("POST", "/auth/login",
                      FakeResponse::json(sessionAnswer("9|new", {{"id", 5}, {"name", "Ann"}, {"email", "a@x.io"}})));

        const Result<AuthSession> result = login(QStringLiteral("ann@example.com"), QStringLiteral(" pass word "));

        QVERIFY(result.isSuccess());
        QCOMPARE(result.value(), (AuthSession{"9|new", "5", "Ann", "a@x.io"}));
        const auto requests = m_backend->requestsTo("POST", "/auth/login");
        QCOMPARE(requests.size(), 1);
        // A failed QVERIFY returns from the test, so the dereferences of `json` below are reached
        // only when the request had a JSON body.
        QVERIFY(requests[0].json);
        // Comparing the dumped texts checks the exact set of fields: an extra or missing one fails
        // just as a wrong value does.
        const Json expected = {
            {"email", "ann@example.com"}, {"password", " pass word "}, {"device_name", clientLabel().toStdString()}};
        QCOMPARE(requests[0].json->dump(), expected.dump());
        QCOMPARE(requests[0].header("Accept"), QStringLiteral("application/json"));
        QVERIFY(!requests[0].hasHeader("Authorization"));
        QVERIFY(clientLabel().endsWith(QStringLiteral("windows")));
    }

    // One password argument fills both "password" and "password_confirmation", and a null nickname
    // goes out as an empty text, not as null or a missing field. Status 201 counts as success too.
    void registerSendsEveryField()
    {
        m_backend->on("POST", "/auth/register", FakeResponse::json(sessionAnswer("t", {{"id", "u-1"}}), 201));

        // Called directly because the registerAccount() helper fixes the password and nickname
        // that this test needs to choose.
        const Result<AuthSession> result = testsupport::await(m_repository->registerAccount(
            QStringLiteral("new@example.com"), QStringLiteral("Ann"), QStringLiteral("pw 1"), QString()));

        QVERIFY(result.isSuccess());
        const auto requests = m_backend->requestsTo("POST", "/auth/register");
        QCOMPARE(requests.size(), 1);
        const Json expected = {{"name", "Ann"},      {"email", "new@example.com"},
                               {"password", "pw 1"}, {"password_confirmation", "pw 1"},
                               {"tg_nickname", ""},  {"device_name", clientLabel().toStdString()}};
        QCOMPARE(requests[0].json->dump(), expected.dump());
    }

    void sessionAnswerIsRead_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addColumn<AuthSession>("expected");
        QTest::addRow("without email uses the typed address")
            << sessionAnswer("t", {{"id", 1}, {"name", "Ann"}}) << AuthSession{"t", "1", "Ann", "typed@example.com"};
        QTest::addRow("null email uses the typed address")
            << sessionAnswer("t", {{"id", 1}, {"email", nullptr}}) << AuthSession{"t", "1", "", "typed@example.com"};
        QTest::addRow("numeric id becomes text")
            << sessionAnswer("t", {{"id", 42}, {"email", "a@b.c"}}) << AuthSession{"t", "42", "", "a@b.c"};
        QTest::addRow("text id kept") << sessionAnswer("t", {{"id", "abc"}})
                                      << AuthSession{"t", "abc", "", "typed@example.com"};
        QTest::addRow("no user") << Json{{"token", "t"}} << AuthSession{"t", "", "", "typed@example.com"};
        QTest::addRow("null user") << sessionAnswer("t", nullptr) << AuthSession{"t", "", "", "typed@example.com"};
    }
    void sessionAnswerIsRead()
    {
        QFETCH(Json, body);
        QFETCH(AuthSession, expected);
        m_backend->on("POST", "/auth/register", FakeResponse::json(body));
        const Result<AuthSession> result = registerAccount();
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(result.value(), expected);
    }

    // A token that is missing, null or empty, and a body that holds no JSON object, all count as
    // no token and give the same failure text. A token of the wrong type is a different case: it
    // throws, as malformedAnswerFailsTheOperation shows.
    void answerWithoutTokenFails_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addRow("no token") << FakeResponse::json(Json{{"user", {{"id", 1}}}});
        QTest::addRow("null token") << FakeResponse::json(sessionAnswer(nullptr, {{"id", 1}}));
        QTest::addRow("empty token") << FakeResponse::json(sessionAnswer("", {{"id", 1}}));
        QTest::addRow("empty body") << FakeResponse::empty(200);
        QTest::addRow("not json") << FakeResponse::text("<html>ok</html>");
    }
    void answerWithoutTokenFails()
    {
        QFETCH(FakeResponse, answer);
        m_backend->on("POST", "/auth/login", answer);
        const Result<AuthSession> result = login();
        QVERIFY(result.isFailure());
        QCOMPARE(result.message(), QStringLiteral("Сервер не вернул токен."));
    }

    // Here the fields are present but of the wrong type, which is an error where null would be
    // accepted. The detail names the key and the type found: a name of 5 gives "expected a text in
    // 'name', found number".
    void malformedAnswerFailsTheOperation_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addColumn<QString>("detail");
        QTest::addRow("user is a text") << sessionAnswer("t", "ann") << "expected an object in 'user', found string";
        QTest::addRow("user is a list") << sessionAnswer("t", Json::array({1}))
                                        << "expected an object in 'user', found array";
        QTest::addRow("token is a number")
            << sessionAnswer(123, {{"id", 1}}) << "expected a text in 'token', found number";
        QTest::addRow("name is a number")
            << sessionAnswer("t", {{"name", 5}}) << "expected a text in 'name', found number";
        QTest::addRow("email is an object")
            << sessionAnswer("t", {{"email", {{"a", 1}}}}) << "expected a text in 'email', found object";
    }
    // The screen shows a plain sentence; what exactly was wrong is the log's to keep.
    void malformedAnswerFailsTheOperation()
    {
        QFETCH(Json, body);
        QFETCH(QString, detail);
        m_backend->on("POST", "/auth/login", FakeResponse::json(body));
        // QFAIL is reached only when login() returns normally, so a failure Result is as wrong
        // here as a session. An exception of another type is not caught and fails the test as
        // well.
        try {
            (void)login();
            QFAIL("a malformed answer must fail the sign-in");
        } catch (const JsonTypeError& error) {
            QCOMPARE(error.message(), detail);
            // The same error yields two texts: errorText() gives the fixed sentence for the user,
            // while errorDetail() puts "unreadable data: " before the exact message.
            QCOMPARE(errorText(std::make_exception_ptr(error)),
                     QStringLiteral("Не удалось прочитать полученные данные."));
            QCOMPARE(errorDetail(std::make_exception_ptr(error)), "unreadable data: " + detail);
        }
    }

    // Field errors win over the general message: the 422 row expects the first text of "email",
    // not "second", not the password's text and not "The given data was invalid." Without
    // "errors", as in the 401 row, the "message" itself is used.
    void refusedSignInGivesTheServersText_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("message");
        Json twoFields = {
            {"message", "The given data was invalid."},
            {"errors", {{"email", {"Почта уже занята.", "second"}}, {"password", {"Слишком короткий."}}}}};
        QTest::addRow("422 with two fields")
            << FakeResponse::json(twoFields, 422) << QStringLiteral("Почта уже занята.");
        QTest::addRow("401 message") << FakeResponse::json(Json{{"message", "Неверный пароль."}}, 401)
                                     << QStringLiteral("Неверный пароль.");
    }
    void refusedSignInGivesTheServersText()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, message);
        // Both endpoints get the same answer because sign-in and registration must turn a refusal
        // into the same text.
        m_backend->on("POST", "/auth/login", answer);
        m_backend->on("POST", "/auth/register", answer);

        const Result<AuthSession> signIn = login();
        QVERIFY(signIn.isFailure());
        QCOMPARE(signIn.message(), message);
        const Result<AuthSession> registration = registerAccount();
        QVERIFY(registration.isFailure());
        QCOMPARE(registration.message(), message);
    }

    // The exact wording is left to the client. What matters is that the text is not empty and is
    // not the general sentence compared against last, so the user learns something about the
    // cause.
    void failureWithoutServerTextUsesTheClientsDescription()
    {
        m_backend->on("POST", "/auth/login", FakeResponse::empty(500));
        const Result<AuthSession> result = login();
        QVERIFY(result.isFailure());
        QVERIFY(!result.message().isEmpty());
        QVERIFY(result.message() != QStringLiteral("Не удалось выполнить вход."));
    }

    // Goes through down.repository, since the login() and registerAccount() helpers use the one
    // connected to the running backend. The refused connection has to come back as a Result,
    // because an exception would leave await() and fail the test.
    void refusedConnectionIsAFailureNeverASession()
    {
        Offline down = offline();
        const Result<AuthSession> signIn =
            testsupport::await(down.repository->login(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
        QVERIFY(signIn.isFailure());
        QVERIFY(!signIn.message().isEmpty());
        const Result<AuthSession> registration = testsupport::await(down.repository->registerAccount(
            QStringLiteral("ann@example.com"), QStringLiteral("Ann"), QStringLiteral("pw"), QString()));
        QVERIFY(registration.isFailure());
        QVERIFY(!registration.message().isEmpty());
    }

    // Identity comes from the answer and the token from the stored session: the name changes from
    // "Ann" to "Ann Lee", while the "token" in the answer must not replace the stored one.
    void currentSessionIsReadWithTheStoredToken()
    {
        m_backend->on("GET", "/auth/me",
                      FakeResponse::json(Json{{"user", {{"id", 42}, {"name", "Ann Lee"}, {"email", "new@example.com"}}},
                                              {"token", "ignored"}}));

        const SessionCheck check = testsupport::await(m_repository->fetchCurrentSession(stored));

        QVERIFY(check.confirmed());
        QCOMPARE(check.session, (AuthSession{stored.token, "42", "Ann Lee", "new@example.com"}));
        QVERIFY(check.reason.isEmpty());
        const auto requests = m_backend->requestsTo("GET", "/auth/me");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer 1|stored-token"));
    }

    void currentUserWithoutEmailHasAnEmptyAddress()
    {
        m_backend->on("GET", "/auth/me", FakeResponse::json(Json{{"user", {{"id", 42}, {"name", "Ann"}}}}));
        const SessionCheck check = testsupport::await(m_repository->fetchCurrentSession(stored));
        QVERIFY(check.confirmed());
        QCOMPARE(check.session, (AuthSession{stored.token, "42", "Ann", ""}));
    }

    // Status 401 means that the token is refused; 403 does not and is among the unverified rows
    // further down. The reason is the server's message, or a sentence with the status when there
    // is no body.
    void refusedTokenIsRejected_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("reason");
        QTest::addRow("401 with message")
            << FakeResponse::json(Json{{"message", "Unauthenticated."}}, 401) << QStringLiteral("Unauthenticated.");
        QTest::addRow("401 without a body")
            << FakeResponse::empty(401) << QStringLiteral("The server answered with status 401.");
    }
    void refusedTokenIsRejected()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, reason);
        m_backend->on("GET", "/auth/me", answer);
        const SessionCheck check = testsupport::await(m_repository->fetchCurrentSession(stored));
        QVERIFY(check.rejected());
        QCOMPARE(check.reason, reason);
        // Even a rejected check hands back the session it was given, so the caller decides what to
        // do with it.
        QCOMPARE(check.session, stored);
    }

    // Anything short of a refusal or a readable current user proves nothing about the token: the stored
    // session comes back unchanged, never a blank user made of an odd answer.
    void checkThatProvesNothingKeepsTheStoredSession_data()
    {
        // For error statuses the reason carries the status and not the server's text, so "Server
        // Error" does not appear in it. For answers that arrive but are no object, it names the
        // JSON type that was read: plain "OK" counts as a string and an empty body as null. The
        // last two rows give the type errors that make a sign-in throw, but here they end up as
        // the reason.
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("reason");
        QTest::addRow("server error") << FakeResponse::json(Json{{"message", "Server Error"}}, 500)
                                      << "HttpFailure [bad response]: The server answered with status 500.";
        QTest::addRow("unavailable") << FakeResponse::empty(503)
                                     << "HttpFailure [bad response]: The server answered with status 503.";
        QTest::addRow("too many requests")
            << FakeResponse::empty(429) << "HttpFailure [bad response]: The server answered with status 429.";
        QTest::addRow("forbidden") << FakeResponse::empty(403)
                                   << "HttpFailure [bad response]: The server answered with status 403.";
        QTest::addRow("a list") << FakeResponse::json(Json::array({1}))
                                << "the answer of /auth/me is a JSON array, not an object";
        QTest::addRow("a text") << FakeResponse::text("OK") << "the answer of /auth/me is a JSON string, not an object";
        QTest::addRow("no body") << FakeResponse::empty(200) << "the answer of /auth/me is a JSON null, not an object";
        QTest::addRow("user not an object") << FakeResponse::json(Json{{"user", "ann"}})
                                            << "unreadable data: expected an object in 'user', found string";
        QTest::addRow("name not a text") << FakeResponse::json(Json{{"user", {{"name", 5}}}})
                                         << "unreadable data: expected a text in 'name', found number";
    }
    void checkThatProvesNothingKeepsTheStoredSession()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, reason);
        m_backend->on("GET", "/auth/me", answer);
        const SessionCheck check = testsupport::await(m_repository->fetchCurrentSession(stored));
        QVERIFY(check.unverified());
        QCOMPARE(check.session, stored);
        QCOMPARE(check.reason, reason);
    }

    // With no connection there is no answer to judge, so the outcome is unverified and not
    // rejected. Only the start of the reason is compared, as the rest is not fixed by this test.
    void sessionCheckOfflineKeepsTheStoredSession()
    {
        Offline down = offline();
        const SessionCheck check = testsupport::await(down.repository->fetchCurrentSession(stored));
        QVERIFY(check.unverified());
        QCOMPARE(check.session, stored);
        QVERIFY(check.reason.startsWith(QStringLiteral("HttpFailure [connection error]")));
    }

    // Each row passes only if await() returns without an exception, even for 500 and 401. The
    // single recorded request shows that a failed logout is not repeated, and the token travels in
    // the header with an empty body.
    void logoutRevokesTheTokenAndIgnoresFailures_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addRow("accepted") << FakeResponse::empty(204);
        QTest::addRow("server error") << FakeResponse::json(Json{{"message", "boom"}}, 500);
        QTest::addRow("unauthenticated") << FakeResponse::json(Json{{"message", "Unauthenticated."}}, 401);
    }
    void logoutRevokesTheTokenAndIgnoresFailures()
    {
        QFETCH(FakeResponse, answer);
        m_backend->on("POST", "/auth/logout", answer);
        testsupport::await(m_repository->logout(QStringLiteral("1|stored-token")));
        const auto requests = m_backend->requestsTo("POST", "/auth/logout");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer 1|stored-token"));
        QVERIFY(requests[0].body.isEmpty());
    }

    // Returning from await() shows that the refused connection does not reach the caller. The
    // error entry shows that it still left a trace, readable here because offline() logs to m_log.
    void logoutOfflineCompletes()
    {
        Offline down = offline();
        testsupport::await(down.repository->logout(QStringLiteral("t")));
        QVERIFY(
            !testsupport::logMessages(*m_log, AppLogKind::error, QStringLiteral("http.error network POST /auth/logout"))
                 .isEmpty());
    }

    void secretsNeverReachTheLog()
    {
        m_backend->on("POST", "/auth/login", FakeResponse::json(sessionAnswer("9|fresh-token", {{"id", 1}})));
        QVERIFY(login(QStringLiteral("ann@example.com"), QStringLiteral("hunter2")).isSuccess());
        const QString all = testsupport::logMessages(*m_log).join(QLatin1Char('\n'));
        // Guards the two checks below: with an empty log they would pass without proving anything.
        // The token is searched for without its "9|" prefix, so a log entry holding only the later
        // part is found too.
        QVERIFY(all.contains(QStringLiteral("http.request POST /auth/login")));
        QVERIFY(!all.contains(QStringLiteral("hunter2")));
        QVERIFY(!all.contains(QStringLiteral("fresh-token")));
    }
};

// Creates a QCoreApplication, which supplies the event loop for networking without needing a
// display. The .moc include has to follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(LaravelAuthRepositoryTest)
#include "laravel_auth_repository_test.moc"
