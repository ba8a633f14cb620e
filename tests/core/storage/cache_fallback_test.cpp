/*
 * Drives CacheFallback::read against a database file in a temporary folder and checks where the
 * value came from and what the snapshot table holds afterwards. A test passes in a fetch that
 * either answers or throws, and a parse that logs its calls, so the result, the log and the stored
 * row can be compared. The tests share one cache key, but init() gives each run a new database, so
 * a row exists beforehand only if the test inserts it. The read is a coroutine, and its outcome,
 * value or exception, arrives through testsupport::await.
 */
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "core/storage/api_snapshot_store.h"
#include "core/storage/api_snapshots_table.h"
#include "core/storage/app_database.h"
#include "core/storage/cache_fallback.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

const QString key = QStringLiteral("characters:list");
const QString offline = QStringLiteral("Character list is unavailable offline and has no cached snapshot.");

// The body is taken by value so that the coroutine frame owns it across the suspension; a
// reference to the caller's temporary would dangle once the fetch lambda has returned.
QCoro::Task<HttpAnswer> answerWith(Json body)
{
    // Suspends for a moment, so the read has to deal with a fetch that finishes later and not
    // within the first call.
    co_await QCoro::sleepFor(1ms);
    co_return HttpAnswer{200, std::move(body)};
}

QCoro::Task<HttpAnswer> failWith(std::exception_ptr failure)
{
    co_await QCoro::sleepFor(1ms);
    std::rethrow_exception(failure);
    // Control does not get here, because the rethrow leaves the coroutine.
    co_return HttpAnswer{};
}

// Without a status the failure carries no answer, like a request that got no reply. With one, such
// as 500, it carries an answer holding that status and a small JSON body.
std::exception_ptr httpFailure(HttpFailureKind kind, std::optional<int> status = std::nullopt)
{
    std::optional<HttpAnswer> answer;
    if (status) {
        answer = HttpAnswer{*status, Json{{"message", "Server Error"}}};
    }
    return std::make_exception_ptr(
        HttpFailure(HttpRequestInfo{QStringLiteral("GET"), QStringLiteral("/characters"), std::nullopt}, kind, answer,
                    QStringLiteral("failed")));
}

// A rule that takes every failure for a network failure, to show that a given predicate decides.
bool everythingIsOffline(const std::exception_ptr&)
{
    return true;
}

struct ParseCall {
    // The dump of the JSON given to the parse, kept as text so that it can be checked even when
    // the parse threw.
    std::string body;
    bool fromCache;
};

} // namespace

// Lets the enums travel in QTest data columns, which keep their values in QVariant. The macro
// specialises a global Qt template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(SnapshotWriteOrder)
Q_DECLARE_METATYPE(HttpFailureKind)

class CacheFallbackTest : public QObject {
    Q_OBJECT
private:
    // Declared in order of dependence: the store works on the database, and the database file lies
    // in the folder. Keep this order, since members are destroyed in reverse.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<ApiSnapshotStore> m_store;
    QList<ParseCall> m_calls;

    // A parse that records its calls and reads the "name" member; an object without one is a
    // malformed answer.
    SnapshotParse<QString> parser()
    {
        return [this](const Json& body, bool fromCache) {
            // Logged before the check, so a rejected body still counts as a call;
            // nullBodyIsCachedAsEmptyObject() relies on that.
            m_calls.append(ParseCall{body.dump(), fromCache});
            if (!body.contains("name")) {
                throw FormatFailure(QStringLiteral("no name"));
            }
            return QString::fromStdString(body.at("name").get<std::string>());
        };
    }

    // Hands back the task of CacheFallback::read without waiting for it, so callers must await it
    // to see a value or a failure. Tests that leave out the order get the write before the parse.
    QCoro::Task<CachedRead<QString>> read(SnapshotFetch fetch,
                                          SnapshotWriteOrder order = SnapshotWriteOrder::WriteThenParse)
    {
        // The HTTP client's own rule decides what a network failure is.
        const SnapshotParse<QString> parse = parser();
        return CacheFallback::read<QString>(m_store.get(), CacheFallbackOptions(key, offline, order), fetch, parse);
    }

    // Queries the table directly and not through the store, so a faulty write cannot be hidden by
    // an equally faulty read. The result is empty when no row has the key.
    std::optional<ApiSnapshot> storedRow()
    {
        return testsupport::await(m_db->selectOne<ApiSnapshotsTable>(ApiSnapshotsTable::cacheKey.equals(key)));
    }

    // Stamps the row 1000 seconds after the epoch, 00:16:40 on 1 January 1970. A write made during
    // the test gets a later time, so an unchanged updatedAt proves that the row was left alone.
    void storeOldSnapshot()
    {
        testsupport::await(m_db->insert<ApiSnapshotsTable>(
            ApiSnapshot{key, QStringLiteral("{\"name\":\"old\"}"), QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)}));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<AppDatabase>(m_dir->filePath(QStringLiteral("emberhall.sqlite")));
        m_store = std::make_unique<ApiSnapshotStore>(m_db.get());
        m_calls.clear();
    }
    void cleanup()
    {
        // Users go before what they use: the store has a raw pointer to the database, and the
        // folder is deleted only after the database object is gone.
        m_store.reset();
        m_db.reset();
        m_dir.reset();
    }

    void answerIsStoredAndParsed_data()
    {
        QTest::addColumn<SnapshotWriteOrder>("order");
        QTest::addRow("write then parse") << SnapshotWriteOrder::WriteThenParse;
        QTest::addRow("parse then write") << SnapshotWriteOrder::ParseThenWrite;
    }
    void answerIsStoredAndParsed()
    {
        QFETCH(SnapshotWriteOrder, order);
        // With an older row in place the test covers replacing a snapshot, which a plain insert
        // under the same key would not manage.
        storeOldSnapshot();
        const auto result = testsupport::await(read(
            [] {
                return answerWith(Json{{"name", "new"}, {"id", 3}});
            },
            order));
        QCOMPARE(result.value, QStringLiteral("new"));
        QVERIFY(!result.fromCache);
        // A single call with the flag unset shows that the fetched answer was parsed directly, and
        // not read back from the row it was written to.
        QCOMPARE(m_calls.size(), 1);
        QVERIFY(!m_calls[0].fromCache);
        const auto row = storedRow();
        QVERIFY(row);
        // The members keep the order in which they were built. A JSON type that sorts its keys
        // would put "id" before "name" and fail here.
        QCOMPARE(row->payloadJson, QStringLiteral("{\"name\":\"new\",\"id\":3}"));
        QVERIFY(row->updatedAt > QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    }

    // The order matters when the answer does not parse: written first, the new answer replaces the
    // snapshot anyway; parsed first, the old snapshot stays.
    void answerThatFailsToParse_data()
    {
        QTest::addColumn<SnapshotWriteOrder>("order");
        QTest::addColumn<QString>("storedAfter");
        QTest::addRow("write then parse") << SnapshotWriteOrder::WriteThenParse << "{\"broken\":true}";
        QTest::addRow("parse then write") << SnapshotWriteOrder::ParseThenWrite << "{\"name\":\"old\"}";
    }
    void answerThatFailsToParse()
    {
        QFETCH(SnapshotWriteOrder, order);
        QFETCH(QString, storedAfter);
        storeOldSnapshot();
        // The FormatFailure from parser() has to come out of the read as it is. Were it taken for
        // being offline, the old snapshot would be returned and nothing thrown.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, testsupport::await(read(
                                                    [] {
                                                        return answerWith(Json{{"broken", true}});
                                                    },
                                                    order)));
        QCOMPARE(storedRow()->payloadJson, storedAfter);
    }

    void nullBodyIsCachedAsEmptyObject()
    {
        // Json() is a JSON null, yet the parse is given {}, which it rejects for lacking "name".
        // The row is stored all the same, because the default order writes before it parses.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, testsupport::await(read([] { return answerWith(Json()); })));
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].body, std::string("{}"));
        QCOMPARE(storedRow()->payloadJson, QStringLiteral("{}"));
    }

    void networkFailureReadsTheSnapshot_data()
    {
        QTest::addColumn<HttpFailureKind>("kind");
        QTest::addRow("connection error") << HttpFailureKind::ConnectionError;
        QTest::addRow("receive time-out") << HttpFailureKind::ReceiveTimeout;
    }
    void networkFailureReadsTheSnapshot()
    {
        QFETCH(HttpFailureKind, kind);
        storeOldSnapshot();
        const auto failure = httpFailure(kind);
        const auto result = testsupport::await(read([failure] { return failWith(failure); }));
        QCOMPARE(result.value, QStringLiteral("old"));
        QVERIFY(result.fromCache);
        QCOMPARE(m_calls.size(), 1);
        // Both sources go through the same parse; the flag is what tells it that this JSON came
        // from the snapshot.
        QVERIFY(m_calls[0].fromCache);
        // Reading the snapshot does not rewrite it.
        QCOMPARE(storedRow()->updatedAt, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    }

    void networkFailureWithoutSnapshotFailsWithTheOfflineText()
    {
        const auto failure = httpFailure(HttpFailureKind::ConnectionTimeout);
        try {
            testsupport::await(read([failure] { return failWith(failure); }));
            QFAIL("the read succeeded");
        } catch (const StateFailure& error) {
            // text() puts "Bad state: " before the message, whereas message() gives the message
            // alone.
            QCOMPARE(error.text(),
                     QStringLiteral("Bad state: Character list is unavailable offline and has no cached snapshot."));
        }
        // With no row there was nothing to parse, and the failed read must not leave a row behind.
        QVERIFY(m_calls.isEmpty());
        QVERIFY(!storedRow());
    }

    void otherFailuresPropagateWithoutTouchingTheSnapshot_data()
    {
        QTest::addColumn<int>("failureKind");
        QTest::addRow("error status") << 0;
        QTest::addRow("cancelled request") << 1;
        QTest::addRow("not an HTTP failure") << 2;
    }
    void otherFailuresPropagateWithoutTouchingTheSnapshot()
    {
        QFETCH(int, failureKind);
        storeOldSnapshot();
        // Case 0 is an HTTP failure with status 500, case 1 one without a status, and case 2 an
        // exception of a different type, which the rule for network failures must let through too.
        const std::exception_ptr failure =
            failureKind == 0   ? httpFailure(HttpFailureKind::BadResponse, 500)
            : failureKind == 1 ? httpFailure(HttpFailureKind::Cancelled)
                               : std::make_exception_ptr(StateFailure(QStringLiteral("Not signed in.")));
        try {
            testsupport::await(read([failure] { return failWith(failure); }));
            QFAIL("the read succeeded");
        } catch (const HttpFailure& error) {
            // The clause that runs shows which type came out, and this check ties it to the data
            // row, so a failure converted to the other type does not pass.
            QVERIFY(failureKind != 2);
            QCOMPARE(error.status(), failureKind == 0 ? std::optional<int>(500) : std::nullopt);
        } catch (const StateFailure& error) {
            QCOMPARE(failureKind, 2);
            // A missing snapshot is reported as a StateFailure as well, so only the message shows
            // that this is the fetch's own failure.
            QCOMPARE(error.message(), QStringLiteral("Not signed in."));
        }
        QVERIFY(m_calls.isEmpty());
        const auto row = storedRow();
        QCOMPARE(row->payloadJson, QStringLiteral("{\"name\":\"old\"}"));
        QCOMPARE(row->updatedAt, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    }

    void givenPredicateDecidesWhatIsOffline()
    {
        storeOldSnapshot();
        const auto failure = std::make_exception_ptr(StateFailure(QStringLiteral("Not signed in.")));
        const SnapshotFetch fetch = [failure] { return failWith(failure); };
        const SnapshotParse<QString> parse = parser();
        // The default rule lets this same StateFailure propagate, as the test above shows; here
        // the given predicate accepts it, and the snapshot is used.
        const auto result = testsupport::await(CacheFallback::read<QString>(
            m_store.get(), CacheFallbackOptions(key, offline), fetch, parse, everythingIsOffline));
        QCOMPARE(result.value, QStringLiteral("old"));
        QVERIFY(result.fromCache);
    }

    void unreadableSnapshotFailsTheOfflineRead()
    {
        testsupport::await(m_db->insert<ApiSnapshotsTable>(
            ApiSnapshot{key, QStringLiteral("{oops"), QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)}));
        // The stored text is not valid JSON, so decoding fails before the parse is called, and the
        // caller sees a FormatFailure in place of the connection error.
        const auto failure = httpFailure(HttpFailureKind::ConnectionError);
        QVERIFY_THROWS_EXCEPTION(FormatFailure, testsupport::await(read([failure] { return failWith(failure); })));
        QVERIFY(m_calls.isEmpty());
    }
};

// Provides a QCoreApplication without a GUI; the timers in the fetches need its event loop.
QTEST_GUILESS_MAIN(CacheFallbackTest)
#include "cache_fallback_test.moc"
