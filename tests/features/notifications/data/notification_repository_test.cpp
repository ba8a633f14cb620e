/*
 * Runs the notification repository, taken from a real AppScope, against a local HTTP backend and
 * checks both the requests it sends and what it makes of the answers. Before each test a fresh
 * backend, temporary folder and scope are built and a session with a token is saved, because the
 * repository refuses to work without one. A test then registers an answer, awaits a repository
 * call, and inspects the returned value or the failure type together with the requests the backend
 * recorded. The scope is configured with the backend's address and the folder's path, so both have
 * to exist before it is built.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "features/auth/data/auth_session_store.h"
#include "features/notifications/data/notification_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(FakeResponse)

// NotificationRepository as the composition root builds it, over real HTTP against the fake backend.
class NotificationRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;

    // Resolved through the scope on each call, so it may be used only between init and cleanup,
    // while m_scope is set.
    NotificationRepository& repository() { return m_scope->notificationRepositoryProvider(); }

    // Takes two awaits, one for the store and one for the save, so the session is stored by the
    // time a test makes its first call. A later call replaces the token, which the signed-out test
    // uses to store an empty one.
    void saveToken(const QString& token)
    {
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{token, QStringLiteral("1"), {}, {}}));
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        // A failed check leaves init here, so no scope is built over a folder that could not be
        // created.
        QVERIFY(m_dir->isValid());
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        saveToken(QStringLiteral("token-1"));
    }
    void cleanup()
    {
        // The scope goes first because its configuration points at the backend's address and the
        // folder's path; whatever it owns is gone before either of them disappears.
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    void fetchPageAsksForThirtyFromTheCursor_data()
    {
        QTest::addColumn<qint64>("beforeId"); // 0: first page
        QTest::addRow("first page") << qint64(0);
        QTest::addRow("later page") << qint64(41);
    }
    void fetchPageAsksForThirtyFromTheCursor()
    {
        QFETCH(qint64, beforeId);
        // The answer is the same for both rows, so the rows differ just in the query that the
        // repository sends.
        m_backend->on("GET", "/notifications", FakeResponse::json(Json::parse(R"({
            "notifications": [{"id": 40, "type": "level_up_available", "data": {"character_id": 3},
                               "occurred_at": "2024-05-01T10:00:00Z", "read_at": null}],
            "unread_count": 6, "next_before_id": 40})")));
        // The row's 0 becomes nullopt, which asks for the first page, while 41 is passed on as the
        // cursor.
        const NotificationPage page =
            testsupport::await(repository().fetchPage(beforeId ? std::optional<qint64>(beforeId) : std::nullopt));

        const auto requests = m_backend->requestsTo("GET", "/notifications");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer token-1"));
        QCOMPARE(requests[0].queryValue(QStringLiteral("limit")), QStringLiteral("30"));
        // Checks for the key itself and not its value, so a first-page request carrying an empty
        // before_id would fail too.
        QCOMPARE(requests[0].query.hasQueryItem(QStringLiteral("before_id")), beforeId != 0);
        if (beforeId) {
            QCOMPARE(requests[0].queryValue(QStringLiteral("before_id")), QString::number(beforeId));
        }
        QCOMPARE(page.notifications.size(), 1);
        QCOMPARE(page.notifications[0].id, qint64(40));
        QCOMPARE(page.notifications[0].characterId(), std::optional<qint64>(3));
        QCOMPARE(page.unreadCount, qint64(6));
        QCOMPARE(page.nextBeforeId, std::optional<qint64>(40));
    }

    void anEmptyAnswerIsAnEmptyPage()
    {
        // A 200 without a body is no error: it has to equal a default-constructed page, with no
        // items and no cursor.
        m_backend->on("GET", "/notifications", FakeResponse::empty(200));
        const NotificationPage page = testsupport::await(repository().fetchPage());
        QVERIFY(page == NotificationPage{});
    }

    void anAnswerThatIsNotAnObjectFails()
    {
        // The body is valid JSON of the wrong shape, so it surfaces as a JsonTypeError and not as
        // the empty page that a missing body gives.
        m_backend->on("GET", "/notifications", FakeResponse::json(Json::array({1, 2})));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, testsupport::await(repository().fetchPage()));
    }

    void markReadPatchesAndReturnsTheServersCopy()
    {
        m_backend->on("PATCH", "/notifications/17/read", FakeResponse::json(Json::parse(R"({
            "notification": {"id": 17, "type": "lobby_game_scheduled", "read_at": "2024-05-02T08:00:00Z"}})")));
        const NotificationItem item = testsupport::await(repository().markRead(17));
        const auto requests = m_backend->requestsTo("PATCH", "/notifications/17/read");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer token-1"));
        // The notification is named by the path alone; the PATCH carries no body.
        QVERIFY(requests[0].body.isEmpty());
        QCOMPARE(item.id, qint64(17));
        QVERIFY(item.isLobbyGameScheduled());
        QVERIFY(item.isRead());
    }

    void markReadWithoutANotificationInTheAnswerFails_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addRow("empty body") << FakeResponse::empty(200);
        QTest::addRow("no notification") << FakeResponse::json(Json{{"ok", true}});
        // Here the key is present but holds null, which has to be refused just like a missing key.
        QTest::addRow("null notification") << FakeResponse::json(Json{{"notification", nullptr}});
        QTest::addRow("notification a text") << FakeResponse::json(Json{{"notification", "17"}});
    }
    void markReadWithoutANotificationInTheAnswerFails()
    {
        QFETCH(FakeResponse, answer);
        m_backend->on("PATCH", "/notifications/17/read", answer);
        try {
            testsupport::await(repository().markRead(17));
            // Reached only when the call returns normally. A failure of another type is not caught
            // below and fails the test as an unexpected exception.
            QFAIL("the answer must be refused");
        } catch (const FormatFailure& failure) {
            QCOMPARE(failure.text(), QStringLiteral("FormatException: Notification response is missing."));
        }
    }

    // No cache: an error status and a missing network both reach the caller as the client's failure.
    void failuresPassThrough_data()
    {
        QTest::addColumn<bool>("marking");
        QTest::addColumn<int>("status"); // 0: offline
        QTest::addRow("page, 500") << false << 500;
        QTest::addRow("page, offline") << false << 0;
        QTest::addRow("mark read, 404") << true << 404;
        QTest::addRow("mark read, offline") << true << 0;
    }
    void failuresPassThrough()
    {
        QFETCH(bool, marking);
        QFETCH(int, status);
        if (status == 0) {
            // Destroying the backend while the scope still holds its address makes the next
            // request fail at the connection, so there is no status to report and the failure
            // carries nullopt.
            m_backend.reset();
        } else {
            // The error answer has a JSON body of its own, yet the test looks at the status alone:
            // a row with 404 must give a failure whose status is 404.
            m_backend->on(marking ? "PATCH" : "GET", marking ? "/notifications/5/read" : "/notifications",
                          FakeResponse::json(Json{{"message", "nope"}}, status));
        }
        try {
            if (marking) {
                testsupport::await(repository().markRead(5));
            } else {
                testsupport::await(repository().fetchPage());
            }
            QFAIL("the call must fail");
        } catch (const HttpFailure& failure) {
            QCOMPARE(failure.status(), status ? std::optional<int>(status) : std::nullopt);
        }
    }

    void signedOutFailsBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("marking");
        QTest::addColumn<bool>("emptyToken");
        QTest::addRow("page, no session") << false << false;
        QTest::addRow("page, empty token") << false << true;
        QTest::addRow("mark read, no session") << true << false;
        QTest::addRow("mark read, empty token") << true << true;
    }
    void signedOutFailsBeforeAnyRequest()
    {
        QFETCH(bool, marking);
        QFETCH(bool, emptyToken);
        if (emptyToken) {
            // Overwrites the session saved by init. A session whose token is empty has to count as
            // signed out, the same as no session at all.
            saveToken(QString());
        } else {
            testsupport::await(testsupport::await(m_scope->authSessionStoreProvider())->clear());
        }
        try {
            if (marking) {
                testsupport::await(repository().markRead(5));
            } else {
                testsupport::await(repository().fetchPage());
            }
            QFAIL("a signed-out call must fail");
        } catch (const StateFailure& failure) {
            QCOMPARE(failure.text(), QStringLiteral("Bad state: Authentication is required for notifications."));
        }
        // The list covers the backend's whole life, so this also requires that building the scope
        // and saving the session in init sent nothing.
        QVERIFY(m_backend->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(NotificationRepositoryTest)
#include "notification_repository_test.moc"
