/*
 * Pushes commands from SyncApi through an ApiClient to a fake server, then checks both the request
 * the server recorded and the result or exception of the awaited task. The token callback reads a
 * shared holder, so a test changes the sign-in state by writing to *m_token. Routes are registered
 * with on() before the push starts. The last tests need no server: they check how
 * SyncDeviceIdentityStore creates a client id, keeps it and reads it back.
 */
#include "core/api/api_client.h"
#include "core/api/client_label.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "core/storage/preferences_store.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_device_identity_store.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

#include <memory>

namespace {

// Wraps a ready value in the task type the token callback has to return. The parameter is taken by
// value so that it lives in the coroutine's own frame.
QCoro::Task<std::optional<QString>> tokenLater(std::optional<QString> token)
{
    co_return token;
}

// Does the same for the preferences that loaderFrom() asks for.
QCoro::Task<std::shared_ptr<PreferencesStore>> storeLater(std::shared_ptr<PreferencesStore> store)
{
    co_return store;
}

// Derives distinct fields from the index: 3 gives "cmd-3", 12:00:03.005, target 103 and base
// version 3. The remainder keeps the seconds valid for long lists; index 100 gives second 40.
SyncCommand commandFor(int index)
{
    return SyncCommand(QStringLiteral("cmd-%1").arg(index),
                       QDateTime(QDate(2024, 2, 1), QTime(12, 0, index % 60, 5), QTimeZone::utc()), 100 + index, index,
                       SyncCommandType::updateGameplay, Json{{"field", "hp"}, {"value", index}});
}

QList<SyncCommand> commands(int count)
{
    QList<SyncCommand> list;
    for (int i = 0; i < count; ++i) {
        list.append(commandFor(i));
    }
    return list;
}

} // namespace

// SyncApi over real HTTP against the fake backend, and the device identity in a real preferences file.
class SyncApiTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> m_backend;
    // The client holds a plain pointer to this controller, so it must outlive m_client.
    std::unique_ptr<AppLogController> m_log;
    std::unique_ptr<ApiClient> m_client;
    // Shared with the callback made by api(). An optional without a value stands for a signed-out
    // user.
    std::shared_ptr<std::optional<QString>> m_token;
    std::unique_ptr<QTemporaryDir> m_dir;

    // The callback captures a copy of the shared pointer rather than this, and reads the token
    // when it is called. A token changed after api() is therefore still seen.
    SyncApi api()
    {
        auto token = m_token;
        return SyncApi(m_client.get(), [token] { return tokenLater(*token); });
    }

    QString preferencesPath() const { return m_dir->filePath(QStringLiteral("prefs.ini")); }

private Q_SLOTS:
    void init()
    {
        // The backend comes first because the client needs its address.
        m_backend = std::make_unique<FakeBackend>();
        m_log = std::make_unique<AppLogController>();
        m_client = std::make_unique<ApiClient>(QUrl(m_backend->baseUrl()), m_log.get());
        m_token = std::make_shared<std::optional<QString>>(QStringLiteral("secret-token"));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // The client goes before the log it points to and the server it talks to.
        m_client.reset();
        m_backend.reset();
        m_log.reset();
        m_dir.reset();
    }

    void pushPostsTheCommandsWithTheBearerToken()
    {
        // The conflict's server_version is sent as text and its message is left out, so the
        // comparison below also covers the reading of "7" as 7 and of a missing message as no
        // value.
        m_backend->on("POST", "/sync/push", FakeResponse::json(Json::parse(R"({
            "accepted": [{"command_id": "cmd-0", "target_id": 100, "new_version": 1}],
            "conflicts": [{"command_id": "cmd-1", "server_version": "7", "reason": "STALE"}]})")));
        const QList<SyncCommand> sent = commands(2);
        // The temporary SyncApi lives to the end of this statement, and so until the push has
        // finished.
        const SyncPushResult result = testsupport::await(api().push(QStringLiteral("client-1"), sent));

        const auto requests = m_backend->requestsTo("POST", "/sync/push");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer secret-token"));
        QVERIFY(requests[0].json.has_value());
        // Members are added in the order the request must have, since Json keeps insertion order
        // when it is dumped.
        Json expected = Json::object();
        expected["client_id"] = "client-1";
        expected["device_name"] = toStd(clientLabel());
        expected["commands"] = Json::array({sent[0].toJson(), sent[1].toJson()});
        // Member order included: the body is compared as text.
        QCOMPARE(QString::fromStdString(requests[0].json->dump()), QString::fromStdString(expected.dump()));

        QCOMPARE(result.accepted, (QList<SyncAcceptedCommand>{{"cmd-0", 100, 1}}));
        QCOMPARE(result.conflicts, (QList<SyncConflict>{{"cmd-1", "STALE", 7, std::nullopt}}));
        QVERIFY(result.rejected.isEmpty());
    }

    // The rows sit on both edges of the accepted range: 0 commands succeed without a request, 1
    // and 100 are sent, and 101 are refused.
    void commandLimitIsCheckedBeforeAnyRequest_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sent");
        QTest::addRow("none") << 0 << false;
        QTest::addRow("one") << 1 << true;
        QTest::addRow("exactly 100") << 100 << true;
        QTest::addRow("101") << 101 << false;
    }
    void commandLimitIsCheckedBeforeAnyRequest()
    {
        QFETCH(int, count);
        QFETCH(bool, sent);
        // The route exists in all four rows, so a count of zero requests comes from SyncApi itself
        // and not from an unanswered call.
        m_backend->on("POST", "/sync/push", FakeResponse::json(Json::object()));
        // The branch follows the constant, but the row names and the expected message spell out
        // 100. Changing the limit means changing them too.
        if (count > SyncApi::maxCommandsPerPush) {
            try {
                testsupport::await(api().push(QStringLiteral("c"), commands(count)));
                QFAIL("more than 100 commands must be refused");
            } catch (const ArgumentFailure& failure) {
                QCOMPARE(failure.argumentName(), QStringLiteral("commands"));
                QCOMPARE(failure.message(), QStringLiteral("A sync push may contain at most 100 commands."));
            }
        } else {
            // With 0 commands the default result is returned locally; otherwise it is read from
            // the empty JSON object the server answers with.
            QCOMPARE(testsupport::await(api().push(QStringLiteral("c"), commands(count))), SyncPushResult{});
        }
        const auto requests = m_backend->requestsTo("POST", "/sync/push");
        QCOMPARE(requests.size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(int(requests[0].json->at("commands").size()), count);
        }
    }

    // A missing token and an empty one must be treated alike.
    void signedOutFailsBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("emptyToken");
        QTest::addRow("no session") << false;
        QTest::addRow("empty token") << true;
    }
    void signedOutFailsBeforeAnyRequest()
    {
        QFETCH(bool, emptyToken);
        *m_token = emptyToken ? std::optional<QString>(QString()) : std::nullopt;
        try {
            testsupport::await(api().push(QStringLiteral("c"), commands(1)));
            QFAIL("a signed-out push must fail");
        } catch (const StateFailure& failure) {
            // text() carries the "Bad state: " prefix in front of the message.
            QCOMPARE(failure.text(), QStringLiteral("Bad state: Authentication is required to synchronize commands."));
        }
        // Looks at the requests to every path, so no other call may have gone out either.
        QVERIFY(m_backend->requests().isEmpty());
    }

    // SyncApi must not wrap the client's exception or turn it into a result: the caller still sees
    // the failure kind and the status 500.
    void failuresOfTheClientComeThroughUnchanged()
    {
        m_backend->on("POST", "/sync/push", FakeResponse::json(Json{{"message", "boom"}}, 500));
        try {
            testsupport::await(api().push(QStringLiteral("c"), commands(1)));
            QFAIL("an error status must fail the push");
        } catch (const HttpFailure& failure) {
            QCOMPARE(failure.kind(), HttpFailureKind::BadResponse);
            QCOMPARE(failure.status(), std::optional<int>(500));
        }
    }

    // A 200 answer without a body is a success, not a parse error. The three commands sent are
    // then in none of the result lists.
    void anEmptyAnswerIsAnEmptyResult()
    {
        m_backend->on("POST", "/sync/push", FakeResponse::empty(200));
        QCOMPARE(testsupport::await(api().push(QStringLiteral("c"), commands(3))), SyncPushResult{});
    }

    void thePushOutlivesTheApiObject()
    {
        // The delay of 50 ms keeps the answer away until the SyncApi object has been destroyed.
        m_backend->on("POST", "/sync/push",
                      FakeResponse::json(Json::parse(R"({"accepted":[{"command_id":"cmd-0"}]})"))
                          .after(std::chrono::milliseconds(50)));
        auto owner = std::make_unique<SyncApi>(api());
        auto pending = owner->push(QStringLiteral("c"), commands(1));
        // From here on the pending push can rely only on what its coroutine holds itself; using a
        // member of the SyncApi would read freed memory. The ApiClient stays alive in the fixture.
        owner.reset();
        QCOMPARE(testsupport::await(std::move(pending)).accepted.size(), 1);
    }

    void theClientIdIsMadeOnceAndKept()
    {
        auto preferences = std::make_shared<PreferencesStore>(preferencesPath());
        QVERIFY(!preferences->getString(SyncDeviceIdentityStore::clientIdKey));

        const SyncDeviceIdentity first = testsupport::await(SyncDeviceIdentityStore(preferences).load());
        // QUuid parses ids with or without braces and in either case, so the checks below pin the
        // lower-case form without braces separately.
        const QUuid uuid(first.clientId);
        QVERIFY(!uuid.isNull());
        QCOMPARE(uuid.version(), QUuid::Random);
        QCOMPARE(first.clientId, first.clientId.toLower());
        QVERIFY(!first.clientId.startsWith(QLatin1Char('{')));
        QCOMPARE(first.deviceName, clientLabel());
        // Uses the literal key instead of clientIdKey. Renaming the key would give existing
        // installations a new client id, and this line would catch it.
        QCOMPARE(preferences->getString(QStringLiteral("sync.client_id")), std::optional(first.clientId));

        QCOMPARE(testsupport::await(SyncDeviceIdentityStore(preferences).load()), first);
        // A later run of the program reads the same file.
        preferences.reset();
        auto reopened = testsupport::await(PreferencesStore::open(preferencesPath()));
        QCOMPARE(testsupport::await(SyncDeviceIdentityStore(reopened).load()), first);
    }

    // A stored but empty id counts as missing: a new one is made and written back under the same
    // key.
    void anEmptyStoredIdIsReplaced()
    {
        auto preferences = std::make_shared<PreferencesStore>(preferencesPath());
        preferences->setString(SyncDeviceIdentityStore::clientIdKey, QString());
        const SyncDeviceIdentity identity = testsupport::await(SyncDeviceIdentityStore(preferences).load());
        QVERIFY(!QUuid(identity.clientId).isNull());
        QCOMPARE(preferences->getString(SyncDeviceIdentityStore::clientIdKey), std::optional(identity.clientId));
    }

    void theLoaderObtainsThePreferencesFirst()
    {
        auto preferences = std::make_shared<PreferencesStore>(preferencesPath());
        // "kept-id" is no UUID, which shows that a stored id is taken as it is and not checked for
        // its form.
        preferences->setString(SyncDeviceIdentityStore::clientIdKey, QStringLiteral("kept-id"));
        int asked = 0;
        const SyncDeviceIdentityLoader loader = SyncDeviceIdentityStore::loaderFrom([preferences, &asked] {
            ++asked;
            return storeLater(preferences);
        });
        QCOMPARE(testsupport::await(loader()), (SyncDeviceIdentity{QStringLiteral("kept-id"), clientLabel()}));
        QCOMPARE(testsupport::await(loader()).clientId, QStringLiteral("kept-id"));
        // Two loads ask twice, so the loader does not keep the store between calls.
        QCOMPARE(asked, 2);
    }
};

QTEST_GUILESS_MAIN(SyncApiTest)
#include "sync_api_test.moc"
