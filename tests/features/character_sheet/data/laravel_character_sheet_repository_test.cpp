/*
 * Drives the character sheet repository through real requests to a local backend and checks what
 * it returns, what it throws and which snapshots it leaves behind. Each test starts with its own
 * backend, folder and AppScope and a signed-in session, then registers answers, calls the
 * repository through blocking helpers and reads the snapshot store directly. Going offline means
 * destroying the backend while the scope keeps its address. So answers have to be registered, and
 * recorded requests read, before that point, while snapshots can be planted or read on either side
 * of it.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "core/storage/api_snapshot_store.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_sheet/character_fixture.h"
#include "features/character_sheet/data/laravel_character_sheet_repository.h"
#include "features/character_sheet/domain/character_sheet_repository.h"
#include "features/characters/domain/characters_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString key = QStringLiteral("character:2");
const QString listKey = QStringLiteral("characters:list");
// The texts are compared whole, prefix included. "Bad state: " comes with StateFailure and
// "Exception: " with GeneralFailure, so rewording a message in the repository breaks these tests.
const QString offlineText = QStringLiteral("Bad state: Character is unavailable offline and has no cached snapshot.");
const QString signedOutText = QStringLiteral("Exception: You need to sign in to view character details.");
const QString missingText = QStringLiteral("Exception: Character data not found in response.");

QString dumped(const std::optional<Json>& json)
{
    // Comparing dumps checks the order of keys as well as their values. A missing snapshot turns
    // into a text that is no JSON, so it can't equal a stored answer and the mismatch is readable
    // in the test log.
    return json ? QString::fromStdString(json->dump()) : QStringLiteral("(none)");
}

// The fixture answer with the character's name changed, to tell two answers apart.
Json answerNamed(const char* name, qint64 version = 7)
{
    Json body = fixture::answer();
    body["character"]["name"] = name;
    body["character"]["version"] = version;
    return body;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a FakeResponse. The macro specialises a template of the
// global namespace, so it has to stand outside the anonymous namespace above.
Q_DECLARE_METATYPE(FakeResponse)

// LaravelCharacterSheetRepository as the composition root builds it, over real HTTP against the
// fake backend and a real database file: the character online and offline from its snapshot, and
// the freeform save with its version check.
class LaravelCharacterSheetRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Works inside m_dir, so it must go away before the folder does. Being declared last, it is
    // also the first member destroyed if cleanup() did not run.
    std::unique_ptr<AppScope> m_scope;

    CharacterSheetRepository& repository() { return m_scope->characterSheetRepositoryProvider(); }
    ApiSnapshotStore& snapshots() { return m_scope->apiSnapshotStoreProvider(); }
    std::optional<Json> snapshot(const QString& name) { return testsupport::await(snapshots().get(name)); }
    void storeSnapshot(const QString& name, Json body) { testsupport::await(snapshots().put(name, std::move(body))); }

    void signIn(const QString& token)
    {
        // Only the token matters to these tests: it comes back as "Bearer token-1" in the
        // Authorization header. The other session values are filler.
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(
            store->save(AuthSession{token, QStringLiteral("1"), QStringLiteral("Игрок"), QStringLiteral("a@b.c")}));
    }

    // Later requests then fail without an HTTP status. The recorded requests vanish with the
    // backend and m_backend is null, so a test must not touch it after this call.
    void goOffline() { m_backend.reset(); }

    CharacterDetail fetch(qint64 id = 2) { return testsupport::await(repository().fetchCharacter(id)); }
    CharacterDetail save(const CharacterDetail& current, Json payload)
    {
        // The character passed in supplies both the id in the request path and the version sent as
        // expected_version; the payload only brings the edits.
        return testsupport::await(repository().updateFreeform(current, std::move(payload)));
    }

    template <typename Failure> QString failureText(const std::function<void()>& call)
    {
        // Only Failure, or a type derived from it, is caught. Another exception escapes and fails
        // the test, so comparing the returned text checks the kind of failure and its message
        // together.
        try {
            call();
        } catch (const Failure& failure) {
            return failure.text();
        }
        return QStringLiteral("(no failure)");
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init() before each test function and again before each data row, so no row
        // sees the snapshots or answers of another. The scope needs the backend's address and the
        // folder's path, hence this order.
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        signIn(QStringLiteral("token-1"));
    }
    void cleanup()
    {
        // The scope goes first, while the folder with its open database still exists. After
        // goOffline() the backend is already null and resetting it again does nothing.
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    void theServiceIsBuiltOnce() { QCOMPARE(&repository(), &m_scope->characterSheetRepositoryProvider()); }

    void fetchReadsTheCharacterAndStoresTheWholeAnswer()
    {
        Json answer = fixture::answer();
        // A key outside "character" shows that the snapshot keeps the whole answer and not just
        // the part that is parsed.
        answer["meta"] = Json{{"served_by", "test"}};
        m_backend->on("GET", "/characters/2", FakeResponse::json(answer));
        const CharacterDetail character = fetch();

        const auto requests = m_backend->requestsTo("GET", "/characters/2");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer token-1"));
        QCOMPARE(character, CharacterDetail::fromJson(fixture::character()));
        QCOMPARE(character.name, QStringLiteral("Элара Звёздный Свет"));
        QCOMPARE(dumped(snapshot(key)), dumped(answer));
        QVERIFY(!snapshot(QStringLiteral("character:3")));
    }

    void offlineTheLastAnswerIsServed()
    {
        m_backend->on("GET", "/characters/2", FakeResponse::json(answerNamed("Первая")));
        fetch();
        // Registering the route again replaces its answer, so the second fetch gets version 8. The
        // offline read then shows that the newer snapshot overwrote the older one.
        m_backend->on("GET", "/characters/2", FakeResponse::json(answerNamed("Вторая", 8)));
        const CharacterDetail online = fetch();
        goOffline();
        const CharacterDetail offline = fetch();
        QCOMPARE(offline, online);
        QCOMPARE(offline.name, QStringLiteral("Вторая"));
        QCOMPARE(offline.version, qint64(8));
    }

    void offlineWithoutSnapshotFailsWithTheOfflineText()
    {
        // Another character's snapshot does not stand in.
        storeSnapshot(QStringLiteral("character:3"), answerNamed("Чужая"));
        goOffline();
        // The failed connection leads to a snapshot lookup, and finding none gives a StateFailure
        // in place of the connection error.
        QCOMPARE(failureText<StateFailure>([this] { fetch(); }), offlineText);
    }

    // Stored before it is parsed: an answer without the character replaces the snapshot, and fails
    // now and later offline.
    void answersWithoutACharacterAreStoredAndFail_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addRow("no character key") << FakeResponse::json(Json{{"data", 1}}) << R"({"data":1})";
        QTest::addRow("character null") << FakeResponse::json(Json{{"character", nullptr}}) << R"({"character":null})";
        QTest::addRow("character a list")
            << FakeResponse::json(Json{{"character", Json::array({1})}}) << R"({"character":[1]})";
        // A successful answer with no body at all counts as an empty object, which is what ends up
        // in the store.
        QTest::addRow("empty body") << FakeResponse::empty(200) << "{}";
    }
    void answersWithoutACharacterAreStoredAndFail()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, stored);
        // A good snapshot is planted first, so the comparison below proves that the bad answer
        // really replaced it.
        storeSnapshot(key, fixture::answer());
        m_backend->on("GET", "/characters/2", answer);
        QCOMPARE(failureText<GeneralFailure>([this] { fetch(); }), missingText);
        QCOMPARE(dumped(snapshot(key)), stored);
        goOffline();
        // A snapshot exists now, so the offline read gets as far as parsing it. That is why the
        // failure is the missing-character one and not offlineText.
        QCOMPARE(failureText<GeneralFailure>([this] { fetch(); }), missingText);
    }

    void aCharacterWithANonTextNameIsATypeError()
    {
        Json answer = fixture::answer();
        // The number sits deep in the inventory, under a key that is read strictly as text. That
        // single value makes the whole fetch throw instead of giving a sheet with a gap.
        answer["character"]["inventory_groups"][0]["entries"][0]["item"]["armor_class"] = 14;
        m_backend->on("GET", "/characters/2", FakeResponse::json(answer));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, fetch());
    }

    void errorStatusesDoNotFallBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::addRow("401") << 401;
        QTest::addRow("404") << 404;
        QTest::addRow("500") << 500;
    }
    void errorStatusesDoNotFallBack()
    {
        QFETCH(int, status);
        // A usable snapshot is at hand, yet the fetch must not serve it: the server did answer, so
        // this is not the offline case.
        storeSnapshot(key, fixture::answer());
        m_backend->on("GET", "/characters/2", FakeResponse::json(Json{{"message", "nope"}}, status));
        try {
            fetch();
            QFAIL("an error status must fail the read");
        } catch (const HttpFailure& failure) {
            QCOMPARE(failure.kind(), HttpFailureKind::BadResponse);
            QCOMPARE(failure.status(), std::optional<int>(status));
        }
        // The error body is not stored either, unlike a successful answer without a character.
        QCOMPARE(dumped(snapshot(key)), dumped(fixture::answer()));
    }

    void signedOutFailsBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("emptyToken");
        QTest::addRow("fetch, no session") << false << false;
        QTest::addRow("fetch, empty token") << false << true;
        QTest::addRow("save, no session") << true << false;
        QTest::addRow("save, empty token") << true << true;
    }
    void signedOutFailsBeforeAnyRequest()
    {
        QFETCH(bool, saving);
        QFETCH(bool, emptyToken);
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        if (emptyToken) {
            // An empty token must count as signed out, exactly like no session at all.
            testsupport::await(store->save(AuthSession{QString(), QStringLiteral("1"), QString(), QString()}));
        } else {
            // init() has already signed in, so the session has to be removed for this row.
            testsupport::await(store->clear());
        }
        // With a snapshot present, a signed-out fetch that fell back to the cache would return a
        // character and fail the text comparison.
        storeSnapshot(key, fixture::answer());
        const CharacterDetail current = CharacterDetail::fromJson(fixture::character());
        const QString text = failureText<GeneralFailure>([&] {
            if (saving) {
                save(current, Json{{"name", "x"}});
            } else {
                fetch();
            }
        });
        QCOMPARE(text, signedOutText);
        QVERIFY(m_backend->requests().isEmpty());
    }

    void freeformSendsTheEditorsVersionAndStoresTheAnswer_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("sent");
        QTest::addRow("payload without a version") << R"({"name": "Новое имя", "money": {"gp": 5}})"
                                                   << R"({"name":"Новое имя","money":{"gp":5},"expected_version":7})";
        // The editor's version wins: 99 is overwritten by the 7 of the character being edited, and
        // the key keeps its place at the front. Without a version in the payload the key is
        // appended last.
        QTest::addRow("payload with its own version") << R"({"expected_version": 99, "name": "Новое имя"})"
                                                      << R"({"expected_version":7,"name":"Новое имя"})";
    }
    void freeformSendsTheEditorsVersionAndStoresTheAnswer()
    {
        QFETCH(QString, payload);
        QFETCH(QString, sent);
        const Json savedAnswer = answerNamed("Новое имя", 8);
        m_backend->on("PUT", "/characters/2/freeform", FakeResponse::json(savedAnswer));
        // The roster snapshot is planted so that its removal by the save can be seen.
        storeSnapshot(listKey, Json{{"characters", Json::array()}});
        storeSnapshot(key, fixture::answer());

        const CharacterDetail current = CharacterDetail::fromJson(fixture::character());
        const CharacterDetail saved = save(current, Json::parse(payload.toStdString()));

        const auto requests = m_backend->requestsTo("PUT", "/characters/2/freeform");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer token-1"));
        QVERIFY(requests[0].json);
        QCOMPARE(dumped(requests[0].json), sent);
        QCOMPARE(saved.name, QStringLiteral("Новое имя"));
        QCOMPARE(saved.version, qint64(8));
        QCOMPARE(dumped(snapshot(key)), dumped(savedAnswer));
        // The roster is read from the server again.
        QVERIFY(!snapshot(listKey));
    }

    void freeformAnswerWithoutACharacterStoresNothing()
    {
        m_backend->on("PUT", "/characters/2/freeform", FakeResponse::json(Json{{"ok", true}}));
        storeSnapshot(listKey, Json{{"characters", Json::array()}});
        storeSnapshot(key, fixture::answer());
        const CharacterDetail current = CharacterDetail::fromJson(fixture::character());
        QCOMPARE(failureText<GeneralFailure>([&] { save(current, Json::object()); }), missingText);
        // Unlike a fetch, a save checks the answer before storing it: the sheet's snapshot
        // survives and the roster's is not dropped.
        QCOMPARE(dumped(snapshot(key)), dumped(fixture::answer()));
        QVERIFY(snapshot(listKey));
    }

    // A freeform edit is never queued nor served from the cache: every failure reaches the caller
    // and the snapshots stay as they were.
    void freeformFailuresPropagateAndTouchNoSnapshot_data()
    {
        QTest::addColumn<int>("status"); // 0: offline
        QTest::addRow("offline") << 0;
        QTest::addRow("version mismatch") << 422;
        QTest::addRow("server error") << 500;
    }
    void freeformFailuresPropagateAndTouchNoSnapshot()
    {
        QFETCH(int, status);
        storeSnapshot(listKey, Json{{"characters", Json::array()}});
        storeSnapshot(key, fixture::answer());
        // Zero is the table's own marker for a destroyed backend and is not sent as a status.
        if (status == 0) {
            goOffline();
        } else {
            m_backend->on("PUT", "/characters/2/freeform",
                          FakeResponse::json(Json{{"message", "Версия устарела"},
                                                  {"errors", {{"expected_version", {"CHARACTER_VERSION_MISMATCH"}}}}},
                                             status));
        }
        const CharacterDetail current = CharacterDetail::fromJson(fixture::character());
        try {
            save(current, Json{{"name", "x"}});
            QFAIL("the save must fail");
        } catch (const HttpFailure& failure) {
            // Being offline still surfaces as an HttpFailure, but one without a status, because no
            // answer arrived.
            QCOMPARE(failure.status(), status == 0 ? std::nullopt : std::optional<int>(status));
        }
        QCOMPARE(dumped(snapshot(key)), dumped(fixture::answer()));
        QVERIFY(snapshot(listKey));
    }

    void offlineAfterASaveTheRosterIsUnavailable()
    {
        m_backend->on("PUT", "/characters/2/freeform", FakeResponse::json(answerNamed("Новое имя", 8)));
        m_backend->on("GET", "/characters", FakeResponse::json(Json{{"characters", Json::array()}}));
        // This online read creates the roster snapshot. The save below drops it, so the offline
        // roster read has nothing to fall back on, while the sheet has the answer stored by the
        // save.
        testsupport::await(m_scope->charactersRepositoryProvider().fetchCharacters());
        QVERIFY(snapshot(listKey));
        save(CharacterDetail::fromJson(fixture::character()), Json::object());
        goOffline();
        QCOMPARE(failureText<StateFailure>(
                     [this] { testsupport::await(m_scope->charactersRepositoryProvider().fetchCharacters()); }),
                 QStringLiteral("Bad state: Character list is unavailable offline and has no cached snapshot."));
        // The sheet itself opens offline with the saved character.
        QCOMPARE(fetch().name, QStringLiteral("Новое имя"));
    }
};

// Gives a main with a QCoreApplication, so the asynchronous calls have an event loop without
// needing a display. The moc include after it is required because the Q_OBJECT class is defined in
// a .cpp file.
QTEST_GUILESS_MAIN(LaravelCharacterSheetRepositoryTest)
#include "laravel_character_sheet_repository_test.moc"
