/*
 * Checks that AuthorizedOptions reads the access token anew for a request, puts it in a bearer
 * header, and fails with the chosen exception type when nobody is signed in. Most tests go through
 * loadCharacters(), which awaits the options and then calls the ApiClient against a FakeBackend.
 * The token comes from a TokenSource shared between the test and the loader, so a test can change
 * it between calls and count the loads. The log controller is there to show what a call leaves in
 * the log.
 */
#include "core/api/api_client.h"
#include "core/api/authorized_options.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QTest>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Stands in for the session store: the token it holds and how often it was asked.
struct TokenSource {
    // Both no value and an empty string are treated as signed out.
    std::optional<QString> token;
    // Counted when the loader is called, before the token has arrived.
    int loads = 0;
};

// Answers like a real store would: later, after a turn of the event loop.
QCoro::Task<std::optional<QString>> loadLater(std::optional<QString> token)
{
    // The pause forces a real suspension, so callers cannot rely on the token being ready at once.
    co_await QCoro::sleepFor(5ms);
    co_return token;
}

QCoro::Task<std::optional<QString>> failToLoad()
{
    // Throws after a suspension, so the exception has to travel through the awaiting coroutine.
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("preferences unreadable");
}

// The lambda shares ownership of the source, so the loader stays usable however long it is kept.
// The token is copied when the loader is called: later changes affect the next load, not one
// already waiting.
AccessTokenLoader loaderOf(std::shared_ptr<TokenSource> source)
{
    return [source] {
        ++source->loads;
        return loadLater(source->token);
    };
}

// The shape every repository takes: authorised options first, then the request.
QCoro::Task<HttpAnswer> loadCharacters(ApiClient* client, AuthorizedOptions auth)
{
    // A signed-out failure is thrown from this await, so the request below is never started. auth
    // is taken by value and lives in the coroutine frame, but client is a plain pointer and must
    // outlive the task.
    RequestOptions options = co_await auth();
    co_return co_await client->get(QStringLiteral("/characters"), options);
}

} // namespace

class AuthorizedOptionsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<AppLogController> m_log;
    std::unique_ptr<ApiClient> m_client;
    std::shared_ptr<TokenSource> m_source;

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_backend->on("GET", "/characters", FakeResponse::json(Json::array()));
        // Made before the client, which is given a plain pointer to it.
        m_log = std::make_unique<AppLogController>();
        m_client = std::make_unique<ApiClient>(QUrl(m_backend->baseUrl()), m_log.get());
        // A new source for each test starts with no token and a load count of zero.
        m_source = std::make_shared<TokenSource>();
    }
    void cleanup()
    {
        // The client goes first because it was built on the other two: the backend's address and
        // the log pointer.
        m_client.reset();
        m_backend.reset();
        m_log.reset();
    }

    // text is the bare message handed to the factory; shown is the same text with the prefix of
    // its type, "Exception: " for a general failure and "Bad state: " for a state failure.
    void signedOutFailsBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("general");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addRow("no session, general failure")
            << false << true << "Нужно войти в аккаунт, прежде чем загружать персонажей."
            << "Exception: Нужно войти в аккаунт, прежде чем загружать персонажей.";
        QTest::addRow("empty token, general failure")
            << true << true << "You need to sign in to view character details."
            << "Exception: You need to sign in to view character details.";
        QTest::addRow("no session, state failure") << false << false << "You need to sign in before loading lobbies."
                                                   << "Bad state: You need to sign in before loading lobbies.";
        QTest::addRow("empty token, state failure") << true << false << "Authentication is required for level up."
                                                    << "Bad state: Authentication is required for level up.";
    }
    void signedOutFailsBeforeAnyRequest()
    {
        QFETCH(bool, hasToken);
        QFETCH(bool, general);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        if (hasToken) {
            // The optional now holds a value, but an empty one, which differs from the untouched
            // optional in the rows without a session.
            m_source->token = QString();
        }
        const AuthorizedOptions auth = general ? AuthorizedOptions::withGeneralFailure(loaderOf(m_source), text)
                                               : AuthorizedOptions::withStateFailure(loaderOf(m_source), text);
        try {
            testsupport::await(loadCharacters(m_client.get(), auth));
            QFAIL("a signed-out call must fail");
        } catch (const AppException& failure) {
            QCOMPARE(failure.message(), text);
            QCOMPARE(failure.text(), shown);
            // The two casts together pin the concrete type: for general = true the first must
            // succeed and the second must fail, and the other way round for false.
            QCOMPARE(dynamic_cast<const GeneralFailure*>(&failure) != nullptr, general);
            QCOMPARE(dynamic_cast<const StateFailure*>(&failure) != nullptr, !general);
        }
        // The token was asked for once, and the call ended there: nothing reached the backend or
        // the log.
        QCOMPARE(m_source->loads, 1);
        QVERIFY(m_backend->requests().isEmpty());
        QVERIFY(testsupport::logMessages(*m_log).isEmpty());
    }

    void signedInSendsTheBearerTokenReadForEveryRequest()
    {
        // One object serves all three calls below, so a token remembered from the first call would
        // show up as tok-1 in the second request.
        const auto auth = AuthorizedOptions::withStateFailure(loaderOf(m_source), QStringLiteral("signed out"));
        m_source->token = QStringLiteral("tok-1");
        testsupport::await(loadCharacters(m_client.get(), auth));
        m_source->token = QStringLiteral("tok-2");
        testsupport::await(loadCharacters(m_client.get(), auth));

        const auto requests = m_backend->requestsTo("GET", "/characters");
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer tok-1"));
        QCOMPARE(requests[1].header("Authorization"), QStringLiteral("Bearer tok-2"));
        QCOMPARE(m_source->loads, 2);
        // Headers are never logged, so the token stays out of the log feed.
        for (const QString& line : testsupport::logMessages(*m_log)) {
            QVERIFY2(!line.contains(QStringLiteral("tok-")), qPrintable(line));
        }

        // Signing out between two calls is noticed at once.
        m_source->token.reset();
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(loadCharacters(m_client.get(), auth)));
        // Still the two signed-in requests, so the third call failed before sending.
        QCOMPARE(m_backend->requests().size(), 2);
    }

    void loaderFailurePassesThrough()
    {
        // Built from a loader and a maker of the signed-out failure. The maker yields a
        // StateFailure, so catching runtime_error shows that a failed load is not reported as
        // being signed out.
        const AuthorizedOptions auth(
            [] { return failToLoad(); },
            [] { return std::make_exception_ptr(StateFailure(QStringLiteral("signed out"))); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testsupport::await(auth()));
    }

    void optionsOutliveTheirMaker()
    {
        // The repository may be gone while the token loads; the result must not depend on it.
        m_source->token = QStringLiteral("tok");
        auto auth = std::make_unique<AuthorizedOptions>(loaderOf(m_source), SignedOutFailure());
        // The loader needs 5 ms of event loop time, so the task is still unfinished when auth is
        // destroyed on the next line. The await then has to succeed without the object that made
        // the task.
        auto pending = (*auth)();
        auth.reset();
        const RequestOptions options = testsupport::await(std::move(pending));
        QCOMPARE(options.header("Authorization"), QByteArray("Bearer tok"));
    }

    void bearerFromAKnownToken()
    {
        // The header is looked up in lower case here and as Authorization in the test above; both
        // spellings must find it.
        QCOMPARE(AuthorizedOptions::bearer(QStringLiteral("abc")).header("authorization"), QByteArray("Bearer abc"));
    }
};

// The token timers and the requests need an event loop, which the QCoreApplication made here
// provides without a GUI.
QTEST_GUILESS_MAIN(AuthorizedOptionsTest)
#include "authorized_options_test.moc"
