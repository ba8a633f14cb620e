/*
 * Checks a store that keeps JSON objects by key in a database table, from writing and overwriting
 * to reading, removal and failure. The tests go through put(), get() and remove(), and turn to the
 * table itself to look at a stored row or to plant text of their own. The store is given the
 * database pointer and a callable for the time, so a test moves the clock by assigning m_now.
 */
#include "core/errors/app_exception.h"
#include "core/storage/api_snapshot_store.h"
#include "core/storage/api_snapshots_table.h"
#include "core/storage/app_database.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTest>

class ApiSnapshotStoreTest : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the store goes before the database and the
    // database before the directory that holds its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    QDateTime m_now;
    std::unique_ptr<ApiSnapshotStore> m_store;

    // Reads the whole table past the store, so a test sees the number of rows and the stored text
    // as they are.
    QList<ApiSnapshot> rows() { return testsupport::await(m_db->select<ApiSnapshotsTable>()); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<AppDatabase>(m_dir->filePath(QStringLiteral("emberhall.sqlite")));
        // The 600 milliseconds are there to show that stored times are cut to whole seconds.
        m_now = QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0, 600), Qt::UTC);
        m_store = std::make_unique<ApiSnapshotStore>(m_db.get(), [this] { return m_now; });
    }
    void cleanup()
    {
        // The store uses the database, and the database has its file in the directory, so they are
        // released in that order.
        m_store.reset();
        m_db.reset();
        m_dir.reset();
    }

    void putThenGetKeepsTheObjectAndItsMemberOrder()
    {
        // The members are not in alphabetical order, so a store that sorted them would put "alpha"
        // before "zeta" and fail the comparison of the dumps.
        const Json payload = Json::parse(R"({"zeta":1,"alpha":{"b":[1,"два",null],"a":true},"mid":"текст"})");
        testsupport::await(m_store->put(QStringLiteral("characters:list"), payload));
        const auto read = testsupport::await(m_store->get(QStringLiteral("characters:list")));
        QVERIFY(read);
        QCOMPARE(read->dump(), payload.dump());
    }

    void putTwiceKeepsOneRowWithTheLaterPayloadAndTime()
    {
        testsupport::await(m_store->put(QStringLiteral("lobby:4"), Json{{"v", 1}}));
        m_now = m_now.addSecs(90);
        testsupport::await(m_store->put(QStringLiteral("lobby:4"), Json{{"v", 2}}));
        const auto stored = rows();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].cacheKey, QStringLiteral("lobby:4"));
        QCOMPARE(stored[0].payloadJson, QStringLiteral("{\"v\":2}"));
        // 12:00:00.600 plus 90 seconds is 12:01:30.600, and the row keeps 12:01:30.
        QCOMPARE(stored[0].updatedAt, QDateTime(QDate(2024, 6, 1), QTime(12, 1, 30), Qt::UTC));
        QCOMPARE(testsupport::await(m_store->get(QStringLiteral("lobby:4")))->dump(), std::string("{\"v\":2}"));
    }

    void keysAreSeparate()
    {
        testsupport::await(m_store->put(QStringLiteral("character:1"), Json{{"id", 1}}));
        // The other key is a prefix of this one, so keys must match as a whole.
        testsupport::await(m_store->put(QStringLiteral("character:10"), Json{{"id", 10}}));
        QCOMPARE(testsupport::await(m_store->get(QStringLiteral("character:1")))->at("id").get<int>(), 1);
        QCOMPARE(testsupport::await(m_store->get(QStringLiteral("character:10")))->at("id").get<int>(), 10);
        QCOMPARE(rows().size(), 2);
    }

    void getOfAnUnknownKeyGivesNothing()
    {
        testsupport::await(m_store->put(QStringLiteral("a"), Json::object()));
        QVERIFY(!testsupport::await(m_store->get(QStringLiteral("b"))));
        // Keys are case-sensitive: "A" does not find the row stored under "a".
        QVERIFY(!testsupport::await(m_store->get(QStringLiteral("A"))));
    }

    void storedValuesThatAreNotObjectsGiveNothing_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addRow("array") << "[1,2]";
        QTest::addRow("empty array") << "[]";
        QTest::addRow("text") << "\"x\"";
        QTest::addRow("number") << "42";
        QTest::addRow("null") << "null";
    }
    // These payloads are valid JSON of another kind than an object. They read as nothing stored,
    // whereas text that can't be parsed makes get() fail.
    void storedValuesThatAreNotObjectsGiveNothing()
    {
        QFETCH(QString, payload);
        // Inserted past the store, so the row holds exactly the text of the data row.
        testsupport::await(m_db->insert<ApiSnapshotsTable>(ApiSnapshot{QStringLiteral("k"), payload, m_now}));
        QVERIFY(!testsupport::await(m_store->get(QStringLiteral("k"))));
    }

    void storedTextThatIsNotJsonFailsTheGet_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addRow("truncated") << "{\"a\":";
        QTest::addRow("empty") << "";
        QTest::addRow("prose") << "not json";
    }
    void storedTextThatIsNotJsonFailsTheGet()
    {
        QFETCH(QString, payload);
        testsupport::await(m_db->insert<ApiSnapshotsTable>(ApiSnapshot{QStringLiteral("bad"), payload, m_now}));
        try {
            testsupport::await(m_store->get(QStringLiteral("bad")));
            QFAIL("get succeeded");
        } catch (const FormatFailure& failure) {
            // The message must name the key, so that a failure can be traced to its row.
            QVERIFY2(failure.text().startsWith(QStringLiteral("FormatException: The cached snapshot \"bad\"")),
                     qPrintable(failure.text()));
        }
    }

    void removeDeletesOnlyThatKey()
    {
        testsupport::await(m_store->put(QStringLiteral("lobbies:list"), Json::object()));
        testsupport::await(m_store->put(QStringLiteral("lobby:1"), Json::object()));
        testsupport::await(m_store->remove(QStringLiteral("lobby:1")));
        // Removing a key that has no row is not an error.
        testsupport::await(m_store->remove(QStringLiteral("never-written")));
        QVERIFY(!testsupport::await(m_store->get(QStringLiteral("lobby:1"))));
        QVERIFY(testsupport::await(m_store->get(QStringLiteral("lobbies:list"))));
    }

    void defaultClockWritesTheCurrentUtcSecond()
    {
        ApiSnapshotStore store(m_db.get());
        // Stored times lose their fraction, so a put at 10.7 seconds is kept as 10, earlier than a
        // start taken at 10.6. Going back one second allows for that.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        testsupport::await(store.put(QStringLiteral("k"), Json::object()));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        const QDateTime stored = rows().first().updatedAt;
        QVERIFY(stored >= before && stored <= after);
        QCOMPARE(stored.timeSpec(), Qt::UTC);
    }

    void databaseFailuresReachTheCaller()
    {
        // With the database closed, reading and writing must both fail with StateFailure; get()
        // must not pass the failure off as an unknown key.
        m_db->close();
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(m_store->get(QStringLiteral("k"))));
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(m_store->put(QStringLiteral("k"), Json::object())));
    }
};

QTEST_GUILESS_MAIN(ApiSnapshotStoreTest)
#include "api_snapshot_store_test.moc"
