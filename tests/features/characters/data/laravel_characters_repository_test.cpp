/*
 * Checks how the character list repository treats the server, the stored snapshot and the session
 * together. A successful read stores the answer's body under the list key and then parses it; when
 * no connection can be made, the stored body is read back and parsed instead. An answer with an
 * error status is passed on as a failure, and a missing session fails before either source is
 * tried. Many tests plant a snapshot, act, and then read the snapshot again, because what is left
 * in the store is as much a result as the returned list or the exception.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "core/storage/api_snapshot_store.h"
#include "features/auth/data/auth_session_store.h"
#include "features/characters/data/laravel_characters_repository.h"
#include "features/characters/domain/characters_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The key the repository stores the list under; tests plant and read snapshots with it, so both
// sides must agree.
const QString listKey = QStringLiteral("characters:list");
const QString offlineText =
    QStringLiteral("Bad state: Character list is unavailable offline and has no cached snapshot.");
const QString signedOutText = QStringLiteral("Exception: Нужно войти в аккаунт, прежде чем загружать персонажей.");

// The first entry is complete. The second has a text id, a fractional level and no class name,
// which come out of the read as 5, 1 and the default "Класс".
Json twoCharacters()
{
    return Json::parse(R"({"characters": [
        {"id": 12, "name": "Арвен", "level": 3, "class_name": "Волшебник", "race_name": "Эльф",
         "status": "completed", "avatar": "4", "version": 8},
        {"id": "5", "name": "Борин", "level": 1.9, "status": "draft"}]})");
}

// A missing snapshot becomes "(none)", which is not valid JSON and so cannot equal the dump of a
// stored body.
QString dumped(const std::optional<Json>& json)
{
    return json ? QString::fromStdString(json->dump()) : QStringLiteral("(none)");
}

} // namespace

// Qt Test needs the metatype to carry FakeResponse in a data column and fetch it back.
Q_DECLARE_METATYPE(FakeResponse)

// LaravelCharactersRepository as the composition root builds it, over real HTTP against the fake
// backend and a real database file: the list online, offline from its snapshot, and deletion.
class LaravelCharactersRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;

    CharactersRepository& repository() { return m_scope->charactersRepositoryProvider(); }
    ApiSnapshotStore& snapshots() { return m_scope->apiSnapshotStoreProvider(); }
    // Empty when nothing is stored under the key.
    std::optional<Json> snapshot(const QString& key) { return testsupport::await(snapshots().get(key)); }
    void storeSnapshot(const QString& key, Json body) { testsupport::await(snapshots().put(key, std::move(body))); }

    // Saves over the current session, so a second call changes the token for later requests.
    void signIn(const QString& token)
    {
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(
            store->save(AuthSession{token, QStringLiteral("1"), QStringLiteral("Игрок"), QStringLiteral("a@b.c")}));
    }

    // The backend goes away: its port refuses connections from now on.
    void goOffline() { m_backend.reset(); }

    // Runs one read to its end; a failure of the task comes out here as an exception, which the
    // tests catch.
    QList<CharacterListItem> fetch() { return testsupport::await(repository().fetchCharacters()); }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        signIn(QStringLiteral("token-1"));
    }
    void cleanup()
    {
        // The scope goes first, while the folder with its database file still exists. The backend
        // may already be null after goOffline(), and resetting it again does nothing.
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // Both calls must return the same object, which comparing addresses shows.
    void theServiceIsBuiltOnce() { QCOMPARE(&repository(), &m_scope->charactersRepositoryProvider()); }

    void fetchReadsTheListAndStoresTheAnswer()
    {
        m_backend->on("GET", "/characters", FakeResponse::json(twoCharacters()));
        const QList<CharacterListItem> items = fetch();

        const auto requests = m_backend->requestsTo("GET", "/characters");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer token-1"));
        QCOMPARE(requests[0].header("Accept"), QStringLiteral("application/json"));

        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id, qint64(12));
        QCOMPARE(items[0].name, QStringLiteral("Арвен"));
        QCOMPARE(items[0].avatar, std::optional<QString>(QStringLiteral("4")));
        QVERIFY(items[0].isCompleted());
        QCOMPARE(items[1].id, qint64(5));
        // The fraction is cut off, not rounded: 1.9 gives 1.
        QCOMPARE(items[1].level, qint64(1));
        QCOMPARE(items[1].className, QStringLiteral("Класс"));
        QVERIFY(!items[1].isCompleted());
        // The whole body, unknown keys and member order included.
        QCOMPARE(dumped(snapshot(listKey)), dumped(twoCharacters()));
    }

    // The token is read from the session store before each request, never kept.
    void eachRequestCarriesTheCurrentToken()
    {
        // An object without characters reads as an empty list, which is enough here as only the
        // headers matter.
        m_backend->on("GET", "/characters", FakeResponse::json(Json::object()));
        fetch();
        signIn(QStringLiteral("token-2"));
        fetch();
        const auto requests = m_backend->requestsTo("GET", "/characters");
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].header("Authorization"), QStringLiteral("Bearer token-2"));
    }

    void answerWithoutCharactersIsAnEmptyListAndStillStored_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addRow("no characters key") << FakeResponse::json(Json{{"total", 0}}) << R"({"total":0})";
        QTest::addRow("null characters") << FakeResponse::json(Json{{"characters", nullptr}})
                                         << R"({"characters":null})";
        // An empty body with status 200 counts as an empty object and is stored as such.
        QTest::addRow("empty body") << FakeResponse::empty(200) << "{}";
    }
    void answerWithoutCharactersIsAnEmptyListAndStillStored()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, stored);
        // Planted so that the check below proves the old list was replaced, even by an answer with
        // no characters.
        storeSnapshot(listKey, twoCharacters());
        m_backend->on("GET", "/characters", answer);
        QVERIFY(fetch().isEmpty());
        QCOMPARE(dumped(snapshot(listKey)), stored);
    }

    // The answer is stored before it is parsed, so a malformed list replaces the snapshot and fails.
    // A body that is not even an object is no answer of the list and is not stored.
    void malformedAnswersFailWithATypeError_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("stored");
        QTest::addRow("characters an object") << R"({"characters": {"id": 1}})" << true;
        // One bad element fails the whole list; the valid one before it is not returned alone.
        QTest::addRow("element not an object") << R"({"characters": [{"id": 1}, "2"]})" << true;
        QTest::addRow("name a number") << R"({"characters": [{"id": 1, "name": 7}]})" << true;
        QTest::addRow("status a flag") << R"({"characters": [{"id": 1, "status": true}]})" << true;
        QTest::addRow("body an array") << R"([{"id": 1}])" << false;
    }
    void malformedAnswersFailWithATypeError()
    {
        QFETCH(QString, body);
        QFETCH(bool, stored);
        storeSnapshot(listKey, twoCharacters());
        const Json answer = Json::parse(body.toStdString());
        m_backend->on("GET", "/characters", FakeResponse::json(answer));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, fetch());
        // Tells the two cases apart: a malformed object has taken the snapshot's place, while
        // after an array body the planted list is still there.
        QCOMPARE(dumped(snapshot(listKey)), stored ? dumped(answer) : dumped(twoCharacters()));
    }

    void offlineTheLastAnswerIsServedUnmarked()
    {
        m_backend->on("GET", "/characters", FakeResponse::json(twoCharacters()));
        const QList<CharacterListItem> online = fetch();
        goOffline();
        const QList<CharacterListItem> offline = fetch();
        QCOMPARE(offline.size(), 2);
        // The second result comes from the snapshot and must compare equal to the first: the items
        // do not show that they were read offline.
        QVERIFY(offline == online);
    }

    void offlineWithoutSnapshotFailsWithTheOfflineText()
    {
        goOffline();
        try {
            fetch();
            // QFAIL returns from the test; without it a read that succeeds would pass unnoticed.
            QFAIL("an offline read without a snapshot must fail");
        } catch (const StateFailure& failure) {
            QCOMPARE(failure.text(), offlineText);
        }
    }

    // An answer with an error status is the server speaking: no fallback, the snapshot stays.
    void errorStatusesDoNotFallBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::addRow("401") << 401;
        QTest::addRow("404") << 404;
        QTest::addRow("500") << 500;
        QTest::addRow("503") << 503;
    }
    void errorStatusesDoNotFallBack()
    {
        QFETCH(int, status);
        // With a usable list in store, a wrong fallback would return it and reach QFAIL.
        storeSnapshot(listKey, twoCharacters());
        m_backend->on("GET", "/characters", FakeResponse::json(Json{{"message", "nope"}}, status));
        try {
            fetch();
            QFAIL("an error status must fail the read");
        } catch (const HttpFailure& failure) {
            // The kind and status show that the server did answer, unlike a refused connection,
            // which leaves the status empty.
            QCOMPARE(failure.kind(), HttpFailureKind::BadResponse);
            QCOMPARE(failure.status(), std::optional<int>(status));
        }
        QCOMPARE(dumped(snapshot(listKey)), dumped(twoCharacters()));
    }

    void signedOutFailsBeforeAnyRequest_data()
    {
        // Both operations are tried with both forms of being signed out, as an empty token counts
        // as no session.
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<bool>("emptyToken");
        QTest::addRow("list, no session") << false << false;
        QTest::addRow("list, empty token") << false << true;
        QTest::addRow("delete, no session") << true << false;
        QTest::addRow("delete, empty token") << true << true;
    }
    void signedOutFailsBeforeAnyRequest()
    {
        QFETCH(bool, deleting);
        QFETCH(bool, emptyToken);
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        if (emptyToken) {
            testsupport::await(store->save(AuthSession{QString(), QStringLiteral("1"), QString(), QString()}));
        } else {
            testsupport::await(store->clear());
        }
        // A list read that fell back to the snapshot before looking at the session would succeed
        // here instead of failing.
        storeSnapshot(listKey, twoCharacters());
        // Offline too: the missing session is not a network failure and reads no snapshot.
        goOffline();
        try {
            if (deleting) {
                testsupport::await(repository().deleteCharacter(12));
            } else {
                fetch();
            }
            QFAIL("a signed-out call must fail");
        } catch (const GeneralFailure& failure) {
            QCOMPARE(failure.text(), signedOutText);
        }
        QCOMPARE(dumped(snapshot(listKey)), dumped(twoCharacters()));
    }

    void signedOutSendsNothing()
    {
        // The backend stays up here, because its request log is what proves nothing was sent;
        // goOffline() would destroy that log.
        testsupport::await(testsupport::await(m_scope->authSessionStoreProvider())->clear());
        QVERIFY_THROWS_EXCEPTION(GeneralFailure, fetch());
        QVERIFY_THROWS_EXCEPTION(GeneralFailure, testsupport::await(repository().deleteCharacter(3)));
        QVERIFY(m_backend->requests().isEmpty());
    }

    void deleteRemovesBothSnapshotsOfThatCharacter()
    {
        m_backend->on("DELETE", "/characters/12", FakeResponse::empty(204));
        storeSnapshot(listKey, twoCharacters());
        storeSnapshot(QStringLiteral("character:12"), Json{{"character", {{"id", 12}}}});
        // Another character's snapshot, there to show that only the deleted id is affected.
        storeSnapshot(QStringLiteral("character:5"), Json{{"character", {{"id", 5}}}});

        testsupport::await(repository().deleteCharacter(12));

        const auto requests = m_backend->requestsTo("DELETE", "/characters/12");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer token-1"));
        // The list goes as well, since it still contains the deleted character.
        QVERIFY(!snapshot(listKey));
        QVERIFY(!snapshot(QStringLiteral("character:12")));
        QVERIFY(snapshot(QStringLiteral("character:5")));
    }

    void failedDeleteLeavesTheSnapshots_data()
    {
        QTest::addColumn<int>("status"); // 0: offline
        QTest::addRow("offline") << 0;
        QTest::addRow("404") << 404;
        QTest::addRow("500") << 500;
    }
    void failedDeleteLeavesTheSnapshots()
    {
        QFETCH(int, status);
        // Both snapshots are planted, so their survival shows that a failed delete removes
        // neither.
        storeSnapshot(listKey, twoCharacters());
        storeSnapshot(QStringLiteral("character:12"), Json{{"character", {{"id", 12}}}});
        if (status == 0) {
            goOffline();
        } else {
            m_backend->on("DELETE", "/characters/12", FakeResponse::json(Json{{"message", "nope"}}, status));
        }
        try {
            testsupport::await(repository().deleteCharacter(12));
            QFAIL("the delete must fail");
        } catch (const HttpFailure& failure) {
            // Without a connection the failure carries no status. A delete has no offline
            // substitute, so it stays an HttpFailure, where the list read ends in a StateFailure.
            QCOMPARE(failure.status(), status == 0 ? std::nullopt : std::optional<int>(status));
        }
        QVERIFY(snapshot(listKey));
        QVERIFY(snapshot(QStringLiteral("character:12")));
    }

    // A deletion forgets the list: offline before the next successful read, there is nothing to show.
    void offlineAfterADeletionTheListIsUnavailable()
    {
        m_backend->on("GET", "/characters", FakeResponse::json(twoCharacters()));
        m_backend->on("DELETE", "/characters/12", FakeResponse::empty(204));
        // This read fills the snapshot that the delete then removes; the offline read therefore
        // ends like one that never had a snapshot.
        fetch();
        testsupport::await(repository().deleteCharacter(12));
        goOffline();
        try {
            fetch();
            QFAIL("the list snapshot should be gone");
        } catch (const StateFailure& failure) {
            QCOMPARE(failure.text(), offlineText);
        }
    }
};

// No widgets are used, so a QCoreApplication is enough for the network and task events.
QTEST_GUILESS_MAIN(LaravelCharactersRepositoryTest)
#include "laravel_characters_repository_test.moc"
