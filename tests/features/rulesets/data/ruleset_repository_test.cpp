/*
 * Runs the ruleset repository against a local HTTP backend and a database in a temporary folder,
 * and checks what it returns, what it sends and what it leaves in the snapshot store. Before a
 * test starts, init() builds the backend, the folder and an AppScope that ties them together, then
 * saves a session so that reads are authorised. Tests register answers on the backend, seed or
 * read snapshots directly through the store, and call the repository through helpers that wait for
 * its tasks. Failures are mostly compared as text, so the exact messages are part of what is
 * pinned down here.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "core/state/async_read.h"
#include "core/storage/api_snapshot_store.h"
#include "features/auth/data/auth_session_store.h"
#include "features/rulesets/data/ruleset_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The key holds the trimmed, lower-cased slug between fixed parts. Tests seed and read the store
// through it without asking the repository, so changing the key format there breaks them here.
const QString demoKey = QStringLiteral("ruleset:demo:definitions");

// Builds the body of a valid definitions answer. The race name marks which copy a test got back,
// for example an old snapshot against a fresh answer, and "extra" is there to show that unknown
// fields survive storage.
Json definitionsFor(const char* slug, const char* raceName = "Эльф")
{
    // The three opening braces after "races" make an array holding one object; with one pair fewer
    // it would be a plain object and not a list.
    return Json{{"schema_version", 1},
                {"ruleset", {{"id", 1}, {"slug", slug}, {"name", "Демо"}, {"version", "1"}}},
                {"definitions", {{"races", {{{"id", 1}, {"name", raceName}}}}}},
                {"extra", "kept"}};
}

// Puts the entry under test first and a usable one, "other", behind it. A repository that skipped
// a bad first entry would therefore be noticed.
Json rulesetList(Json first)
{
    return Json{{"rulesets", Json::array({std::move(first), {{"slug", "other"}}})}};
}

// No JSON value dumps as (none), so comparing with a dumped body also proves that a snapshot
// exists.
QString dumped(const std::optional<Json>& json)
{
    return json ? QString::fromStdString(json->dump()) : QStringLiteral("(none)");
}

// The failure's text as a screen prints it.
template <typename F> QString failureOf(F&& call)
{
    try {
        call();
        return QStringLiteral("(none)");
    } catch (const std::exception& failure) {
        // Catching std::exception lets one helper serve argument errors, state errors and format
        // errors alike; errorText supplies the prefix, such as "Bad state:", that the tests
        // expect.
        return errorText(failure);
    }
}

} // namespace

// Lets a FakeResponse travel through a test data column and come back out with QFETCH.
Q_DECLARE_METATYPE(FakeResponse)

// The rules catalogue over real HTTP against the fake backend and a real database file.
class RulesetRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the backend and the folder because it depends on both: its configuration
    // holds the backend's address and the folder's path.
    std::unique_ptr<AppScope> m_scope;

    RulesetRepository& repository() { return m_scope->rulesetRepositoryProvider(); }
    std::optional<Json> snapshot(const QString& key)
    {
        return testsupport::await(m_scope->apiSnapshotStoreProvider().get(key));
    }
    // Writes to the store directly, so a test can plant a body that the backend never sent, even
    // one that the repository would refuse online.
    void storeSnapshot(const QString& key, Json body)
    {
        testsupport::await(m_scope->apiSnapshotStoreProvider().put(key, std::move(body)));
    }
    // Waits for the task and unwraps the definitions. A failed read leaves here as an exception,
    // which failureOf() or a try block in the test picks up.
    RulesetDefinitions fetch(const QString& slug)
    {
        return testsupport::await(repository().fetchDefinitions(slug)).definitions;
    }
    RulesetDefinitions fetchDefault() { return testsupport::await(repository().fetchDefaultDefinitions()).definitions; }
    // Destroying the backend makes later requests fail with no HTTP status, while the scope keeps
    // the old address. m_backend is null from then on, so a test must not register answers or
    // count requests afterwards.
    void goOffline() { m_backend.reset(); }

private Q_SLOTS:
    void init()
    {
        // The backend comes first because its base URL goes into the configuration, and the folder
        // must exist before the scope is pointed at it.
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        // The store itself arrives asynchronously, so it is awaited before the session can be
        // saved, and the save is awaited so that no test begins signed out. "token-1" is the value
        // later expected in the Authorization header.
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("1"),
                                                   QStringLiteral("Игрок"), QStringLiteral("a@b.c")}));
    }
    void cleanup()
    {
        // The scope goes first, so that the database is no longer in use when its folder is
        // deleted. After goOffline() the backend is already null, and resetting it again does
        // nothing.
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    void definitionsAreReadAuthorisedAndStoredAsReceived()
    {
        m_backend->on("GET", "/rulesets/demo/definitions", FakeResponse::json(definitionsFor("demo")));
        const RulesetDefinitions d = fetch(QStringLiteral("demo"));
        QCOMPARE(d.races.size(), 1);
        const auto requests = m_backend->requestsTo("GET", "/rulesets/demo/definitions");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer token-1"));
        // The whole body is compared, "extra" included, so the snapshot has to be the received
        // JSON and not one rebuilt from the parsed definitions.
        QCOMPARE(dumped(snapshot(demoKey)), dumped(definitionsFor("demo")));
    }

    // The argument is trimmed and lower-cased for the path and the key; the answer must name exactly
    // that slug.
    void theSlugIsNormalisedAndChecked()
    {
        m_backend->on("GET", "/rulesets/demo/definitions", FakeResponse::json(definitionsFor("demo")));
        QCOMPARE(fetch(QStringLiteral("  DeMo \n")).ruleset.slug, QStringLiteral("demo"));
        QCOMPARE(m_backend->requestsTo("GET", "/rulesets/demo/definitions").size(), 1);
        // The argument was "  DeMo \n", yet the snapshot lies under the key for "demo".
        QVERIFY(snapshot(demoKey));

        // Replaces the snapshot from the first half with one marked by another race name, so that
        // an overwrite by the refused answer would show.
        storeSnapshot(demoKey, definitionsFor("demo", "Старый"));
        // Registering the same route again replaces its answer. The request for "DEMO" becomes
        // "demo", and the answer's "DEMO" then fails an exact comparison: only the argument is
        // normalised, not the response.
        m_backend->on("GET", "/rulesets/demo/definitions", FakeResponse::json(definitionsFor("DEMO")));
        QCOMPARE(failureOf([&] { fetch(QStringLiteral("DEMO")); }),
                 QStringLiteral("FormatException: Ruleset response slug does not match the request."));
        // A refused answer is not kept.
        QCOMPARE(dumped(snapshot(demoKey)), dumped(definitionsFor("demo", "Старый")));
    }

    void emptySlugIsRefusedBeforeAnyRequest()
    {
        // Two spaces trim to an empty slug, so the check has to come after trimming.
        QCOMPARE(failureOf([&] { fetch(QStringLiteral("  ")); }),
                 QStringLiteral("Invalid argument (slug): Ruleset slug cannot be empty."));
        QVERIFY(m_backend->requests().isEmpty());
    }

    // Offline the last good answer comes back as if online, without the slug check.
    void offlineServesTheSnapshot()
    {
        // The stored slug differs from the requested one, which would be refused online. The race
        // name proves that the data came from the snapshot.
        storeSnapshot(demoKey, definitionsFor("something-else", "Из кэша"));
        goOffline();
        // "Demo" is normalised before the lookup too, or the key would not match.
        const RulesetDefinitions d = fetch(QStringLiteral("Demo"));
        QCOMPARE(d.races[0].name, QStringLiteral("Из кэша"));
    }

    void offlineWithoutSnapshotFails()
    {
        goOffline();
        QCOMPARE(failureOf([&] { fetch(QStringLiteral("demo")); }),
                 QStringLiteral("Bad state: Ruleset is unavailable offline and has no cached snapshot."));
    }

    // Only a network failure falls back; the server's refusals and unreadable answers reach the caller
    // and leave the snapshot alone.
    void otherFailuresDoNotFallBack_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("failure");
        // An empty failure text marks the row that must end in an HttpFailure; the other rows must
        // end in an AppException with exactly the given text.
        QTest::addRow("500") << FakeResponse::json(Json{{"message", "boom"}}, 500) << QString();
        QTest::addRow("schema 2") << FakeResponse::json(Json{{"schema_version", 2}})
                                  << QStringLiteral("FormatException: Unsupported ruleset schema version: 2");
        // A 200 with no body is not taken for a network failure: it is parsed, the missing version
        // counts as 0, and the schema check refuses it.
        QTest::addRow("empty body") << FakeResponse::empty(200)
                                    << QStringLiteral("FormatException: Unsupported ruleset schema version: 0");
    }
    void otherFailuresDoNotFallBack()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, failure);
        storeSnapshot(demoKey, definitionsFor("demo", "Из кэша"));
        m_backend->on("GET", "/rulesets/demo/definitions", answer);
        try {
            fetch(QStringLiteral("demo"));
            QFAIL("the read must fail");
        } catch (const HttpFailure& error) {
            // Guards against a format row failing with an HTTP error, since its text is not empty.
            QVERIFY(failure.isEmpty());
            QCOMPARE(error.status(), std::optional<int>(500));
        } catch (const AppException& error) {
            QCOMPARE(error.text(), failure);
        }
        // Runs after either catch block, so it covers the 500 answer as well as the two unreadable
        // ones.
        QCOMPARE(dumped(snapshot(demoKey)), dumped(definitionsFor("demo", "Из кэша")));
    }

    void signedOutFailsWithoutARequestOrTheSnapshot()
    {
        // The inner await yields the session store, the outer one waits until the session is
        // really cleared.
        testsupport::await(testsupport::await(m_scope->authSessionStoreProvider())->clear());
        // The snapshot is there on purpose: the read must fail although a cached answer exists, so
        // the session check comes before any fallback.
        storeSnapshot(demoKey, definitionsFor("demo"));
        const QString signedOut = QStringLiteral("Bad state: You need to sign in before loading ruleset definitions.");
        QCOMPARE(failureOf([&] { fetch(QStringLiteral("demo")); }), signedOut);
        QCOMPARE(failureOf([&] { fetchDefault(); }), signedOut);
        QVERIFY(m_backend->requests().isEmpty());
    }

    void theDefaultIsTheFirstListedRuleset()
    {
        // The list spells the slug "Demo" while the definitions route is registered as "demo", so
        // the listed slug has to go through the same normalising as an argument.
        m_backend->on("GET", "/rulesets", FakeResponse::json(rulesetList({{"slug", "Demo"}})));
        m_backend->on("GET", "/rulesets/demo/definitions", FakeResponse::json(definitionsFor("demo")));
        QCOMPARE(fetchDefault().ruleset.slug, QStringLiteral("demo"));
        QCOMPARE(m_backend->requestsTo("GET", "/rulesets").size(), 1);
        QCOMPARE(m_backend->requestsTo("GET", "/rulesets")[0].header("Authorization"),
                 QStringLiteral("Bearer token-1"));
    }

    void unusableRulesetListsFail_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("failure");
        // Two messages separate the cases: a list that is missing, not an array or empty gives the
        // first, and a first entry without a usable slug gives the second.
        const QString none = QStringLiteral("Bad state: No active ruleset is available.");
        const QString noSlug = QStringLiteral("FormatException: Ruleset response has no slug.");
        QTest::addRow("no body") << FakeResponse::empty(200) << none;
        QTest::addRow("no list") << FakeResponse::json(Json{{"data", Json::array()}}) << none;
        // "rulesets" is an object here, and its slug must not be picked up as if it were an entry.
        QTest::addRow("list an object") << FakeResponse::json(Json{{"rulesets", {{"slug", "demo"}}}}) << none;
        QTest::addRow("empty list") << FakeResponse::json(Json{{"rulesets", Json::array()}}) << none;
        QTest::addRow("first not an object") << FakeResponse::json(Json{{"rulesets", {"demo"}}}) << noSlug;
        QTest::addRow("first without slug") << FakeResponse::json(rulesetList({{"name", "Демо"}})) << noSlug;
        // An empty slug counts as no slug. In this row and the one before it the next entry has
        // the slug "other", and it is still not tried.
        QTest::addRow("first with empty slug") << FakeResponse::json(rulesetList({{"slug", ""}})) << noSlug;
    }
    void unusableRulesetListsFail()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, failure);
        m_backend->on("GET", "/rulesets", answer);
        QCOMPARE(failureOf([&] { fetchDefault(); }), failure);
        QVERIFY(m_backend->requestsTo("GET", "/rulesets/demo/definitions").isEmpty());
    }

    // The list of rulesets has no offline stand-in, even with the definitions cached.
    void theRulesetListDoesNotFallBack()
    {
        storeSnapshot(demoKey, definitionsFor("demo"));
        goOffline();
        try {
            fetchDefault();
            QFAIL("the default read must fail offline");
        } catch (const HttpFailure& failure) {
            // No status means that no server answered, which sets this failure apart from an HTTP
            // refusal such as 500.
            QVERIFY(!failure.status());
        }
    }

    // The shared catalogue lives while held and loads afresh once released.
    void theSharedCatalogueIsReleasedWithItsLastHolder()
    {
        m_backend->on("GET", "/rulesets", FakeResponse::json(rulesetList({{"slug", "demo"}})));
        m_backend->on("GET", "/rulesets/demo/definitions", FakeResponse::json(definitionsFor("demo")));
        auto first = m_scope->defaultRulesetDefinitionsProvider();
        auto second = m_scope->defaultRulesetDefinitionsProvider();
        // Both handles point to the same object, so two holders cost one load, as the single list
        // request below confirms.
        QCOMPARE(first.get(), second.get());
        QCOMPARE(testsupport::await(first->future()).definitions.races[0].name, QStringLiteral("Эльф"));
        QCOMPARE(m_backend->requestsTo("GET", "/rulesets").size(), 1);

        // Both handles must go: while either is held, the catalogue stays alive and the next call
        // would return the loaded one.
        first.reset();
        second.reset();
        // The release runs from the event loop (the holder may be what dropped the last handle).
        QCoreApplication::processEvents();
        // A different race name tells a fresh load from the old catalogue.
        m_backend->on("GET", "/rulesets/demo/definitions", FakeResponse::json(definitionsFor("demo", "Дварф")));
        auto again = m_scope->defaultRulesetDefinitionsProvider();
        QCOMPARE(testsupport::await(again->future()).definitions.races[0].name, QStringLiteral("Дварф"));
        // The count covers the whole test: one list request from the first load and one from the
        // second.
        QCOMPARE(m_backend->requestsTo("GET", "/rulesets").size(), 2);
    }
};

// Needs an event loop for the network and the awaited tasks but no window system, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(RulesetRepositoryTest)
#include "ruleset_repository_test.moc"
