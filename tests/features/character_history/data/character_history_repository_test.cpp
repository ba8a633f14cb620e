/*
 * Every test drives fetchPage through a real scope and checks either the page it returns or the
 * exception that comes out of the await. Before each one, init starts a new backend, points a new
 * scope at it and stores a token, so a request can be authorised without further setup. Most tests
 * then script an answer for the history route of character 7 and make one call. The backend,
 * folder and scope are shared by the helpers and tests but rebuilt each time, so no token,
 * scripted answer or recorded request carries over.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/api/api_errors.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_history/data/character_history_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>

// CharacterHistoryRepository as the composition root builds it, over real HTTP against the fake
// backend: the request, the lenient reading of entries, and the failures it passes on.
class CharacterHistoryRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Folder handed to the app configuration. QTemporaryDir deletes it on destruction, so it has
    // to stay alive as long as the scope does.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;

    // Resolved through the scope at each call, so it is valid only between init and cleanup.
    CharacterHistoryRepository& repository() { return m_scope->characterHistoryRepositoryProvider(); }

    // Both steps are asynchronous: the store itself is awaited, then the save. Returning only
    // after the save means a fetch that follows finds the token in place.
    void saveToken(const QString& token)
    {
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{token, QStringLiteral("1"), {}, {}}));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and also before each data row, so every row gets
    // its own backend and token.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The backend and folder must exist by now, because the configuration takes the address of
        // one and the path of the other.
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        saveToken(QStringLiteral("token-1"));
    }
    void cleanup()
    {
        // Torn down first, while the backend and folder it was configured with still exist.
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    void fetchPageAsksForThePageAndReadsEntries()
    {
        m_backend->on("GET", "/characters/7/history", FakeResponse::json(Json::parse(R"({
            "data": [
              {"id": 12, "type": "update_gameplay", "command_id": "c-12",
               "payload": {"field": "current_hp", "value": 20},
               "changes": [{"field": "current_hp", "from": 26, "to": 20}],
               "version_before": 4, "version_after": 5, "client_id": "0f8fad5b", "device_name": "Ноутбук",
               "occurred_at": "2024-05-01T10:00:00Z"},
              {"id": 11, "type": "toggle_equipment", "command_id": "c-11",
               "payload": {"source": "base", "item_id": 10, "confirm": false},
               "changes": [{"field": "equipped", "source": "base", "item_id": 10, "name": "Длинный лук",
                            "from": false, "to": true}],
               "version_before": 3, "version_after": 4, "client_id": null, "device_name": null,
               "occurred_at": "2024-05-01 09:59:58.123456"}
            ],
            "meta": {"current_page": 2, "per_page": 50, "total": 140, "last_page": 3}})")));
        const CharacterHistoryPage page = testsupport::await(repository().fetchPage(7, 2));

        const auto requests = m_backend->requestsTo("GET", "/characters/7/history");
        // A failed QCOMPARE returns from the test, so this also guards the indexing below.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer token-1"));
        QCOMPARE(requests[0].queryValue(QStringLiteral("page")), QStringLiteral("2"));
        // The test passes only a character id and a page number; the size of 50 is supplied by the
        // repository.
        QCOMPARE(requests[0].queryValue(QStringLiteral("per_page")), QStringLiteral("50"));

        QCOMPARE(page.entries.size(), 2);
        QCOMPARE(page.currentPage, qint64(2));
        QCOMPARE(page.lastPage, qint64(3));
        QCOMPARE(page.total, qint64(140));
        // Page 2 of 3, so one more page is left to load.
        QVERIFY(page.hasMore());
        const CharacterHistoryEntry& hurt = page.entries[0];
        QCOMPARE(hurt.id, qint64(12));
        QCOMPARE(hurt.type, QStringLiteral("update_gameplay"));
        QCOMPARE(hurt.commandId, std::optional<QString>(QStringLiteral("c-12")));
        QCOMPARE(hurt.versionBefore, qint64(4));
        QCOMPARE(hurt.versionAfter, qint64(5));
        QCOMPARE(hurt.deviceName, QStringLiteral("Ноутбук"));
        QCOMPARE(hurt.occurredAt, std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)));
        QCOMPARE(hurt.changes.size(), 1);
        QCOMPARE(hurt.changes[0].field, QStringLiteral("current_hp"));
        QCOMPARE(hurt.changes[0].from.get<int>(), 26);
        QCOMPARE(hurt.changes[0].to.get<int>(), 20);
        const CharacterHistoryEntry& bow = page.entries[1];
        // A JSON null for the device or client reads as an empty string, not as a missing
        // optional.
        QVERIFY(bow.deviceName.isEmpty());
        QVERIFY(bow.clientId.isEmpty());
        QCOMPARE(bow.changes[0].source, std::optional<QString>(QStringLiteral("base")));
        QCOMPARE(bow.changes[0].itemId, std::optional<qint64>(10));
        QCOMPARE(bow.changes[0].itemName, std::optional<QString>(QStringLiteral("Длинный лук")));
        // This timestamp has a space instead of "T" and no zone. It is read as UTC, and the
        // fraction .123456 is cut to 123 milliseconds.
        QCOMPARE(bow.occurredAt,
                 std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(9, 59, 58, 123), Qt::UTC)));
    }

    // One unreadable entry or change does not hide the rest of the history.
    void malformedEntriesAreLeftOut()
    {
        // Eight items: three are not objects, one has no type, one has a numeric type and one a
        // blank type. Those six are dropped, leaving ids 6 and 5, whose remaining faults are
        // confined to single fields.
        m_backend->on("GET", "/characters/7/history", FakeResponse::json(Json::parse(R"({
            "data": [
              42,
              "text",
              null,
              {"id": 9},
              {"id": 8, "type": 5},
              {"id": 7, "type": "   "},
              {"id": "6", "type": "rest", "payload": "long", "changes": {"field": "current_hp"},
               "version_before": "2", "version_after": 3.9, "device_name": 17, "occurred_at": "yesterday"},
              {"id": 5, "type": "update_gameplay",
               "changes": [7, {"from": 1, "to": 2}, {"field": 3}, {"field": "temp_hp", "to": 4}]}
            ]})")));
        const CharacterHistoryPage page = testsupport::await(repository().fetchPage(7, 1));
        // Dropped entries are counted; dropped changes inside a kept entry are not, or the last
        // item would raise this above 6.
        QCOMPARE(page.skipped, 6);
        QCOMPARE(page.entries.size(), 2);

        const CharacterHistoryEntry& rest = page.entries[0];
        // The id arrives as the string "6" and is still accepted as a number.
        QCOMPARE(rest.id, qint64(6));
        // A payload of the wrong kind, here the string "long", becomes an empty object, so readers
        // can rely on getting an object.
        QVERIFY(rest.payload.is_object() && rest.payload.empty());
        QVERIFY(rest.changes.isEmpty());
        QCOMPARE(rest.versionBefore, qint64(2));
        // A fractional version is truncated: 3.9 gives 3, not 4.
        QCOMPARE(rest.versionAfter, qint64(3));
        QVERIFY(rest.deviceName.isEmpty());
        QVERIFY(!rest.occurredAt.has_value());

        const CharacterHistoryEntry& temp = page.entries[1];
        // Of four changes, the number 7, the one without a field and the one whose field is 3 are
        // left out.
        QCOMPARE(temp.changes.size(), 1);
        QCOMPARE(temp.changes[0].field, QStringLiteral("temp_hp"));
        // A change without "from" is kept, with JSON null as its old value.
        QVERIFY(temp.changes[0].from.is_null());
        QCOMPARE(temp.changes[0].to.get<int>(), 4);
        // Without "meta" the page stands alone.
        QCOMPARE(page.currentPage, qint64(1));
        QCOMPARE(page.lastPage, qint64(1));
        QVERIFY(!page.hasMore());
    }

    // Leniency stops at the list itself: a successful answer without a "data" array must fail
    // rather than pass for an empty history. Each row is one such answer.
    void answersWithoutAListFail_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addRow("empty body") << FakeResponse::empty(200);
        QTest::addRow("array") << FakeResponse::json(Json::array({1, 2}));
        // The nested braces build the object {"id": 1}, so "data" is present but of the wrong
        // kind.
        QTest::addRow("data not a list") << FakeResponse::json(Json{{"data", {{"id", 1}}}});
        QTest::addRow("no data") << FakeResponse::json(Json{{"meta", {{"total", 0}}}});
    }
    void answersWithoutAListFail()
    {
        QFETCH(FakeResponse, response);
        m_backend->on("GET", "/characters/7/history", response);
        try {
            // Reaching the next line means no exception was thrown. QFAIL then records the failure
            // and returns, so the test cannot pass by skipping the catch block.
            testsupport::await(repository().fetchPage(7, 1));
            QFAIL("the read did not fail");
        } catch (const FormatFailure& failure) {
            QCOMPARE(errorText(failure),
                     QStringLiteral("FormatException: ") + CharacterHistoryRepository::missingMessage);
        }
    }

    void failuresReachTheCaller_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<int>("status");
        QTest::addRow("not found") << FakeResponse::json(Json{{"message", "Персонаж не найден."}}, 404) << 404;
        QTest::addRow("signed out on the server")
            << FakeResponse::json(Json{{"message", "Unauthenticated."}}, 401) << 401;
        // With no body to read a message from, the status alone must still reach the caller.
        QTest::addRow("server error") << FakeResponse::empty(500) << 500;
    }
    void failuresReachTheCaller()
    {
        QFETCH(FakeResponse, response);
        QFETCH(int, status);
        m_backend->on("GET", "/characters/7/history", response);
        try {
            testsupport::await(repository().fetchPage(7, 1));
            QFAIL("the read did not fail");
        } catch (const HttpFailure& failure) {
            // The status is optional in the failure, hence the wrapped expected value.
            QCOMPARE(failure.status(), std::optional<int>(status));
        }
    }

    void unreachableServerIsANetworkFailure()
    {
        // The backend gives no HTTP answer here. The failure has the same type as for error
        // statuses, so isNetworkFailure is what tells the two apart.
        m_backend->on("GET", "/characters/7/history", FakeResponse::drop());
        try {
            testsupport::await(repository().fetchPage(7, 1));
            QFAIL("the read did not fail");
        } catch (const HttpFailure& failure) {
            QVERIFY(isNetworkFailure(failure));
        }
    }

    void signedOutSendsNothing()
    {
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        // Undoes the token saved by init, and is awaited so that the fetch cannot still find it.
        testsupport::await(store->clear());
        try {
            testsupport::await(repository().fetchPage(7, 1));
            QFAIL("the read did not fail");
        } catch (const StateFailure& failure) {
            QCOMPARE(errorText(failure), QStringLiteral("Bad state: ") + CharacterHistoryRepository::signedOutMessage);
        }
        // Checked after the exception: the missing session must be noticed before any request goes
        // out, not learned from a 401.
        QVERIFY(m_backend->requestsTo("GET", "/characters/7/history").isEmpty());
    }
};

// Runs the tests with a QCoreApplication, which gives the networking an event loop without needing
// a display. The moc include below is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(CharacterHistoryRepositoryTest)
#include "character_history_repository_test.moc"
