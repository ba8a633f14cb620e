/*
 * Drives the program's sync queue against a real backend and compares the rows left in the local
 * table with the character on the server. Each test signs in over a new folder, queues commands
 * with setField and sends them with flushPending. The backend is shared by the class and keeps
 * earlier changes, so tests start from the version they read and check only differences to it. The
 * last test stops the server and starts it again on the same port, because the scope keeps the
 * address it was built with.
 */
#include "app/app_scope.h"
#include "core/logging/app_log_controller.h"
#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/sync/sync_queue.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// The offline queue against the real local backend: commands queued through the program's sync
// queue reach the server in chain order, a stale command comes back as a conflict and is accepted
// once re-based, and a command queued while the server is down waits for it.
class E2eSyncQueueTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    // Taken from the sign-in in init and used for asking the backend directly, past the program.
    std::string m_token;
    std::int64_t m_characterId = 0;

    SyncQueue& queue() { return m_scope->syncQueueProvider(); }

    // The character as the server has it now.
    Json serverCharacter() const { return m_backend->character(m_characterId, m_token); }
    // Makes a new request on each call. An answer without a version gives -1.
    qint64 serverVersion() const { return serverCharacter().value("version", qint64(-1)); }

    // Oldest first. The second sort key settles rows with the same insertion time; the tests index
    // into this list and need the order of queueing.
    QList<PendingSyncCommand> rows()
    {
        using Commands = PendingSyncCommandsTable;
        return testsupport::await(m_scope->appDatabaseProvider().select<Commands>(
            {}, {Commands::insertedAt.ascending(), Commands::insertionOrder.ascending()}));
    }

    // Only queues; the tests send with flushPending. The known version is what the caller last
    // read from the server, and the queue may assign a higher base version when earlier commands
    // for the character are waiting.
    SyncCommand setField(const char* field, int value, qint64 knownVersion)
    {
        return testsupport::await(queue().enqueue(Json{{"field", field}, {"value", value}}, knownVersion, m_characterId,
                                                  SyncCommandType::updateGameplay));
    }

    QStringList pushLog(AppLogKind kind)
    {
        return testsupport::logMessages(m_scope->appLogControllerProvider(), kind, QStringLiteral("sync.push "));
    }

private Q_SLOTS:
    void initTestCase() { m_backend = e2e::startBackend(); }
    void cleanupTestCase() { m_backend.reset(); }

    // Each case starts a fresh installation signed in with the demo account.
    void init()
    {
        // cleanup has already closed the previous scope, so the old folder is no longer in use
        // when this assignment deletes it.
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        QVERIFY2(signedIn.isSuccess(), qPrintable(signedIn.message()));
        m_token = signedIn.value().token.toStdString();
        const auto characters = e2e::characterIds(*m_backend, m_token);
        QVERIFY(!characters.empty());
        m_characterId = characters.front();
    }

    void cleanup() { m_scope.reset(); }

    void queuedCommandsReachTheServerInOrder()
    {
        const qint64 version = serverVersion();
        const SyncCommand first = setField("temp_hp", 3, version);
        // All three commands state the same known version; working out the chain is left to the
        // queue.
        setField("current_hp", 1, version);
        const SyncCommand last = setField("temp_hp", 7, version);
        QCOMPARE(first.baseVersion(), version);
        // If the server is at 10, the three commands are based on 10, 11 and 12, each on the
        // result of the one before.
        QCOMPARE(last.baseVersion(), version + 2);

        testsupport::await(queue().flushPending());

        const Json character = serverCharacter();
        // Each accepted command raises the version by one: from 10 to 13. The field written twice
        // keeps the later value, 7 and not 3.
        QCOMPARE(character["version"].get<qint64>(), version + 3);
        QCOMPARE(character["temp_hp"].get<int>(), 7);
        QCOMPARE(character["current_hp"].get<int>(), 1);
        QVERIFY(rows().isEmpty());
        // One command of the chain per push.
        const QString acceptedOne = QStringLiteral("sync.push accepted=1 rejected=0 conflicts=0");
        QCOMPARE(pushLog(AppLogKind::response), (QStringList{acceptedOne, acceptedOne, acceptedOne}));
    }

    void staleCommandIsAcceptedAfterRebase()
    {
        const qint64 version = serverVersion();
        // Another device changes the character first.
        const std::string otherId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // Sent past the program, so the queue knows nothing of the change and its next command is
        // based on an outdated version.
        const DevReply other =
            m_backend->post("/api/sync/push",
                            devPushBody(Json::array({devCommand(otherId, m_characterId, version, "update_gameplay",
                                                                {{"field", "temp_hp"}, {"value", 2}})})),
                            m_token);
        QCOMPARE(other.status, 200);
        QCOMPARE(other.body["accepted"].size(), std::size_t(1));

        const SyncCommand stale = setField("temp_hp", 5, version);
        const SyncCommand next = setField("current_hp", 4, version);
        // With version 10, the stale command is based on 10 and this one on 11, which is also
        // where the server now stands. Sent alone it would fit, so the queue has to hold it back
        // behind the conflict.
        QCOMPARE(next.baseVersion(), version + 1);
        testsupport::await(queue().flushPending());

        // Only the other device's change has counted so far; neither queued command was applied.
        QCOMPARE(serverVersion(), version + 1);
        QList<PendingSyncCommand> queued = rows();
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued[0].commandId, stale.commandId());
        QCOMPARE(queued[0].status, QStringLiteral("conflict"));
        QCOMPARE(queued[0].serverVersion, std::optional<qint64>(version + 1));
        QCOMPARE(queued[1].status, QStringLiteral("pending"));
        QVERIFY(pushLog(AppLogKind::error).contains(QStringLiteral("sync.push accepted=0 rejected=0 conflicts=1")));

        // Moves the conflicting command and the one behind it onto the server's present version.
        // Continuing the example, the server goes from 11 to 13 once both are accepted.
        testsupport::await(queue().rebaseChainFrom(stale.commandId()));
        testsupport::await(queue().flushPending());

        const Json character = serverCharacter();
        QCOMPARE(character["version"].get<qint64>(), version + 3);
        QCOMPARE(character["temp_hp"].get<int>(), 5);
        QCOMPARE(character["current_hp"].get<int>(), 4);
        QVERIFY(rows().isEmpty());
    }

    void commandQueuedOfflineIsSentWhenTheServerReturns()
    {
        const qint64 version = serverVersion();
        // The port is remembered before the stop because the restarted server must be found at the
        // same address.
        const int port = m_backend->port();
        m_backend->stop();

        setField("temp_hp", 4, version);
        // Flushing without a server must not throw: the failure is kept in the row and in the log.
        testsupport::await(queue().flushPending());
        QList<PendingSyncCommand> queued = rows();
        QCOMPARE(queued.size(), 1);
        // An unreachable server is no conflict. The command stays pending, with one attempt
        // counted and the reason noted.
        QCOMPARE(queued[0].status, QStringLiteral("pending"));
        QCOMPARE(queued[0].attemptCount, qint64(1));
        QVERIFY(queued[0].errorMessage && !queued[0].errorMessage->isEmpty());
        QCOMPARE(pushLog(AppLogKind::error).size(), 1);
        QVERIFY(pushLog(AppLogKind::error).front().startsWith(QStringLiteral("sync.push failed ")));

        try {
            e2e::restartOnSamePort(*m_backend, port);
        } catch (const std::exception& error) {
            // Someone took the port meanwhile: later cases still need a backend.
            m_backend->start(
                [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
            QSKIP(qPrintable(QStringLiteral("the port was taken meanwhile: ") + QString::fromUtf8(error.what())));
        }
        testsupport::await(queue().flushPending());

        QVERIFY(rows().isEmpty());
        const Json character = serverCharacter();
        // A rise of exactly one shows that the command was applied once, in spite of the two
        // attempts.
        QCOMPARE(character["version"].get<qint64>(), version + 1);
        QCOMPARE(character["temp_hp"].get<int>(), 4);
    }
};

// Supplies a main function with a QCoreApplication, so the tests have an event loop but need no
// display.
QTEST_GUILESS_MAIN(E2eSyncQueueTest)
#include "e2e_sync_queue_test.moc"
