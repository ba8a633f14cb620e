/*
 * Exercises the whole path of a queued command: SyncQueue stores it in SQLite, and a flush reads a
 * batch, sends it through SyncApi and ApiClient to a fake HTTP backend, and writes the answer back
 * to the rows. The backend's side is a small model that keeps one version per character and
 * accepts, rejects or reports a conflict by comparing base versions. flushOnce makes a single push
 * and returns its outcome, while flushPending goes on as long as pushes get commands accepted. The
 * tests compare the rows, the requests the backend received, the model's versions and the log. The
 * services hold raw pointers to each other, so they are built and torn down in a fixed order.
 */
#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/storage/preferences_store.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_queue_store.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

using namespace std::chrono_literals;
using Commands = PendingSyncCommandsTable;

// Compares two JSON values by their text, member order included (the wire keeps it).
#define COMPARE_JSON(actual, expected)                                                                                 \
    QCOMPARE(QString::fromStdString((actual).dump()), QString::fromStdString((expected).dump()))

namespace {

// The backend's side of the push, as the protocol describes it: a command is accepted when its base
// version is the character's current version (which then goes up by one), a conflict otherwise,
// and rejected when a test says so. Runs on the fake backend's threads.
struct SyncServer {
    // Guards all the fields below. The test thread changes and reads them while the backend's
    // threads are answering, so each access goes through a method that takes this lock.
    std::mutex mutex;
    // A character that is not in the map gets version 0 on first use, through operator[]. That is
    // why tests can queue with server version 0 without calling setVersion first.
    std::map<qint64, qint64> versions;
    QSet<QString> rejectIds;
    // While set, requests are dropped before their commands are looked at, so no version changes.
    bool down = false;
    // How long an answer is held back. The commands are applied before the wait, not after it.
    std::chrono::milliseconds delay{0};
    // (command id, character, base version) in the order the server applied them.
    QList<std::tuple<QString, qint64, qint64>> applied;

    // What the tests change and read, under the lock the server threads take.
    void reject(const QString& commandId)
    {
        std::lock_guard lock(mutex);
        rejectIds.insert(commandId);
    }
    void setDown(bool value)
    {
        std::lock_guard lock(mutex);
        down = value;
    }
    void setDelay(std::chrono::milliseconds value)
    {
        std::lock_guard lock(mutex);
        delay = value;
    }
    void setVersion(qint64 character, qint64 version)
    {
        std::lock_guard lock(mutex);
        versions[character] = version;
    }
    // Not const, because asking for an unknown character inserts it with version 0.
    qint64 version(qint64 character)
    {
        std::lock_guard lock(mutex);
        return versions[character];
    }
    // Returns a copy made under the lock, so the test can walk through it while the server threads
    // append to the original.
    QList<std::tuple<QString, qint64, qint64>> appliedCommands()
    {
        std::lock_guard lock(mutex);
        return applied;
    }

    // Holds the lock for the whole request, so two pushes can never mix their version checks. Each
    // command ends up in exactly one of the three lists, and an earlier command in a request can
    // raise the version that a later one is compared with.
    FakeResponse answer(const RecordedRequest& request)
    {
        std::lock_guard lock(mutex);
        if (down) {
            return FakeResponse::drop();
        }
        Json accepted = Json::array();
        Json rejected = Json::array();
        Json conflicts = Json::array();
        for (const Json& command : request.json->at("commands")) {
            const auto id = command.at("command_id").get<std::string>();
            const auto target = command.at("target_id").get<qint64>();
            const auto base = command.at("base_version").get<qint64>();
            // A reference into the map, so the increment below is kept for later requests and
            // shows up in new_version: base 4 against version 4 is accepted and answered with 5.
            qint64& version = versions[target];
            // Checked before the version, so a command named by a test is refused even when its
            // base version fits. The version stays as it is.
            if (rejectIds.contains(QString::fromStdString(id))) {
                rejected.push_back({{"command_id", id},
                                    {"target_id", target},
                                    {"reason", "INVALID_COMMAND"},
                                    {"message", "Refused."},
                                    {"server_version", version}});
            } else if (base == version) {
                ++version;
                applied.append({QString::fromStdString(id), target, base});
                accepted.push_back(
                    {{"command_id", id}, {"target_id", target}, {"new_version", version}, {"idempotent", false}});
            } else {
                // Reports both sides of the mismatch. A base of 7 against version 9 returns
                // server_version 9, the number the client needs to rebase its chain.
                conflicts.push_back({{"command_id", id},
                                     {"target_id", target},
                                     {"base_version", base},
                                     {"reason", "VERSION_CONFLICT"},
                                     {"server_version", version},
                                     {"message", "Character changed."}});
            }
        }
        return FakeResponse::json({{"accepted", accepted}, {"rejected", rejected}, {"conflicts", conflicts}})
            .after(delay);
    }
};

// Hands over a value as a coroutine result, the form in which SyncApi asks for its token. The
// parameter is taken by value so that the coroutine owns it and does not depend on the caller's
// variable.
QCoro::Task<std::optional<QString>> tokenLater(std::optional<QString> token)
{
    co_return token;
}

// Does the same for the preferences, which the device identity loader also expects as a task.
QCoro::Task<std::shared_ptr<PreferencesStore>> storeLater(std::shared_ptr<PreferencesStore> store)
{
    co_return store;
}

Json gameplay(const char* field, int value)
{
    return Json{{"field", field}, {"value", value}};
}

} // namespace

// SyncQueue over real HTTP against the fake backend, with a real SQLite file.
class SyncQueueTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the handler registered in init(). The handler keeps its own reference, so a
    // request still being answered does not lose the model.
    std::shared_ptr<SyncServer> m_server;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<AppLogController> m_log;
    // The optional inside is shared with the token callback. Emptying it signs the player out for
    // the next push, without building the services again.
    std::shared_ptr<std::optional<QString>> m_token;
    // Lives outside build(), so services that are built a second time find the same stored client
    // id.
    std::shared_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<SyncQueueStore> m_store;
    std::unique_ptr<SyncApi> m_api;
    std::unique_ptr<SyncQueue> m_queue;

    // Builds the services the way the composition root does, over the same database file.
    void build(ApiClientTimeouts timeouts = {})
    {
        // Users go before what they use: the queue points to the store and the API, the store to
        // the database, and the API to the client. This also closes the old database before the
        // same file is opened again below.
        m_queue.reset();
        m_api.reset();
        m_store.reset();
        m_db.reset();
        m_client.reset();
        m_client = std::make_unique<ApiClient>(QUrl(m_backend->baseUrl()), m_log.get(), timeouts);
        m_db = std::make_unique<AppDatabase>(m_dir->filePath(QStringLiteral("emberhall.sqlite")));
        // No clock is passed, so times in these tests come from the store's default clock and can
        // only be checked roughly.
        m_store = std::make_unique<SyncQueueStore>(m_db.get());
        // The callback captures this copy of the pointer and reads the token at each call, so it
        // sees later changes and does not depend on the test object.
        auto token = m_token;
        m_api = std::make_unique<SyncApi>(m_client.get(), [token] { return tokenLater(*token); });
        auto preferences = m_preferences;
        // The device identity comes through a loader instead of a ready value, so the preferences
        // are supplied as a task when the queue asks for them.
        m_queue = std::make_unique<SyncQueue>(
            m_store.get(), m_api.get(),
            SyncDeviceIdentityStore::loaderFrom([preferences] { return storeLater(preferences); }), m_log.get());
    }

    // serverVersion is the version the caller believes in, not the one the command gets. The
    // returned command shows the base version the queue worked out from it.
    SyncCommand enqueue(qint64 character, qint64 serverVersion, Json payload = gameplay("hp", 1))
    {
        return testsupport::await(
            m_queue->enqueue(std::move(payload), serverVersion, character, SyncCommandType::updateGameplay));
    }

    // Reads the table past the queue, in order of insertion, so blocked and waiting rows are
    // included.
    QList<PendingSyncCommand> rows()
    {
        return testsupport::await(
            m_db->select<Commands>({}, {Commands::insertedAt.ascending(), Commands::insertionOrder.ascending()}));
    }

    // Dereferences the result without a check, so the id must belong to a row that is still
    // stored. An accepted command no longer has one.
    PendingSyncCommand row(const QString& id)
    {
        return *testsupport::await(m_db->selectOne<Commands>(Commands::commandId.equals(id)));
    }

    QList<RecordedRequest> pushes() const { return m_backend->requestsTo("POST", "/sync/push"); }

    // Keeps only messages that start with "sync.", so other entries in the shared log do not
    // disturb the exact comparisons.
    QStringList syncLog(std::optional<AppLogKind> kind = std::nullopt)
    {
        return testsupport::logMessages(*m_log, kind, QStringLiteral("sync."));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_shared<SyncServer>();
        m_backend = std::make_unique<FakeBackend>();
        // The handler captures this local pointer and not `this`, since it runs on the backend's
        // threads.
        auto server = m_server;
        m_backend->on("POST", "/sync/push",
                      FakeHandler([server](const RecordedRequest& request) { return server->answer(request); }));
        m_log = std::make_unique<AppLogController>();
        m_token = std::make_shared<std::optional<QString>>(QStringLiteral("player-token"));
        m_preferences = std::make_shared<PreferencesStore>(m_dir->filePath(QStringLiteral("prefs.ini")));
        // Comes last because it needs the backend's address, the log, the token and the
        // preferences.
        build();
    }
    // Same order as in build(), then what the services relied on: the backend, the log and the
    // preferences, and at the end the directory with their files. m_server and m_token are left
    // alone, as init() replaces them.
    void cleanup()
    {
        m_queue.reset();
        m_api.reset();
        m_store.reset();
        m_db.reset();
        m_client.reset();
        m_backend.reset();
        m_log.reset();
        m_preferences.reset();
        m_dir.reset();
    }

    void enqueueChainsVersionsAndLogsWithoutPushing()
    {
        // All three calls pass server version 4, as a sheet would that has not heard back yet. The
        // queue counts the waiting commands, which gives 4, 5 and 6.
        const SyncCommand first = enqueue(7, 4);
        const SyncCommand second = enqueue(7, 4, gameplay("spell_slots", 2));
        const SyncCommand third =
            testsupport::await(m_queue->enqueue(Json{{"type", "long"}}, 4, 7, SyncCommandType::rest));
        QCOMPARE(first.baseVersion(), qint64(4));
        QCOMPARE(second.baseVersion(), qint64(5));
        QCOMPARE(third.baseVersion(), qint64(6));
        COMPARE_JSON(second.payload(), gameplay("spell_slots", 2));
        QCOMPARE(third.type(), SyncCommandType::rest);
        // The ids are random UUIDs in text form without braces; turning one into a QUuid and back
        // must give the same string.
        QCOMPARE(QUuid(first.commandId()).version(), QUuid::Random);
        QCOMPARE(first.commandId(), QUuid(first.commandId()).toString(QUuid::WithoutBraces));
        QVERIFY(first.commandId() != second.commandId());
        // The real clock is used here, so a gap of a few seconds is allowed instead of an exact
        // time.
        QVERIFY(qAbs(first.createdAt().secsTo(QDateTime::currentDateTimeUtc())) < 5);

        // The entries use the type names of the protocol, such as update_gameplay, and the base
        // version that was worked out, not the one passed in.
        QCOMPARE(syncLog(AppLogKind::system), (QStringList{"sync.queue enqueue update_gameplay target=7 base=4",
                                                           "sync.queue enqueue update_gameplay target=7 base=5",
                                                           "sync.queue enqueue rest target=7 base=6"}));
        QCOMPARE(rows().size(), 3);
        QVERIFY(pushes().isEmpty());
    }

    void commandsMadeInQuickSuccessionNeverShareAVersion()
    {
        // Two sheet changes whose callers do not wait for each other.
        auto a = m_queue->enqueue(gameplay("hp", 1), 4, 7, SyncCommandType::updateGameplay);
        auto b = m_queue->enqueue(gameplay("hp", 2), 4, 7, SyncCommandType::updateGameplay);
        const qint64 first = testsupport::await(std::move(a)).baseVersion();
        const qint64 second = testsupport::await(std::move(b)).baseVersion();
        // Compared as sets, because either command may get the lower version; they just must not
        // get the same one.
        QCOMPARE(QSet<qint64>({first, second}), QSet<qint64>({4, 5}));
    }

    void enqueueForABlockedCharacterFailsAndStoresNothing()
    {
        const SyncCommand refused = enqueue(7, 1);
        // Character 8 is unknown to the server and so starts at version 0, which makes this
        // command acceptable. It shows that the flush works while character 7 is refused.
        enqueue(8, 0);
        m_server->reject(refused.commandId());
        QCOMPARE(testsupport::await(m_queue->flushOnce()).pushResult->accepted.size(), 1);
        const QStringList logBefore = syncLog();
        try {
            enqueue(7, 2);
            QFAIL("a blocked character takes no new command");
        } catch (const StateFailure& failure) {
            QCOMPARE(failure.message(), QStringLiteral("Character 7 has an unresolved sync outcome."));
        }
        // Only the rejected row is left. The command of character 8 was accepted and deleted, and
        // the refused call stored nothing.
        QCOMPARE(rows().size(), 1);
        // A refused enqueue writes no log line either, so the log lists only commands that were
        // really queued.
        QCOMPARE(syncLog(), logBefore);

        // The payload has to be a JSON object, and an array is turned down with an
        // ArgumentFailure. Character 9 has nothing queued, so the block cannot be the cause.
        QVERIFY_THROWS_EXCEPTION(ArgumentFailure,
                                 testsupport::await(m_queue->enqueue(Json::array(), 1, 9, SyncCommandType::rest)));
        QCOMPARE(rows().size(), 1);
    }

    void flushOfNothingSendsNothing()
    {
        QCOMPARE(testsupport::await(m_queue->flushOnce()).status, SyncFlushStatus::empty);
        // Everything blocked is the same as nothing pending.
        const SyncCommand refused = enqueue(3, 1);
        enqueue(3, 1);
        m_server->reject(refused.commandId());
        // "completed" means that the push got an answer, even though that answer rejected its only
        // command.
        QCOMPARE(testsupport::await(m_queue->flushOnce()).status, SyncFlushStatus::completed);
        QCOMPARE(testsupport::await(m_queue->flushOnce()).status, SyncFlushStatus::empty);
        // Three flushes made one request: the first found no rows, and the third found only a
        // rejected head with a command waiting behind it.
        QCOMPARE(pushes().size(), 1);
        QCOMPARE(syncLog(AppLogKind::request), QStringList{"sync.push begin count=1"});
    }

    void flushPendingDrainsAChainOnePassAtATime()
    {
        // The server has to start at the version the chain starts from, or the first command would
        // come back as a conflict.
        m_server->setVersion(7, 4);
        const QList<SyncCommand> chain{enqueue(7, 4), enqueue(7, 4), enqueue(7, 4)};
        testsupport::await(m_queue->flushPending());

        const auto sent = pushes();
        QCOMPARE(sent.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const Json& commands = sent[i].json->at("commands");
            QCOMPARE(int(commands.size()), 1);
            QCOMPARE(QString::fromStdString(commands[0].at("command_id").get<std::string>()), chain[i].commandId());
            // The passes send base versions 4, 5 and 6. Each fits only because the server raised
            // its version for the one before.
            QCOMPARE(commands[0].at("base_version").get<qint64>(), qint64(4 + i));
            QCOMPARE(sent[i].header("Authorization"), QStringLiteral("Bearer player-token"));
            // The installation's own id, the same for every push.
            QCOMPARE(QString::fromStdString(sent[i].json->at("client_id").get<std::string>()),
                     m_preferences->getString(QStringLiteral("sync.client_id")).value_or(QStringLiteral("?")));
        }
        QVERIFY(rows().isEmpty());
        QCOMPARE(m_server->version(7), qint64(7));
        // Exactly three entries: the pass that finds the queue empty ends the loop without
        // announcing a push.
        QCOMPARE(syncLog(AppLogKind::request), QStringList(3, QStringLiteral("sync.push begin count=1")));
        QCOMPARE(syncLog(AppLogKind::response),
                 QStringList(3, QStringLiteral("sync.push accepted=1 rejected=0 conflicts=0")));
        QVERIFY(syncLog(AppLogKind::error).isEmpty());
        QVERIFY(!m_queue->isRunning());
    }

    // A failed push ends the loop at once. Trying again straight away would only raise the attempt
    // counts while the backend is unreachable.
    void offlineFlushPendingMakesOneAttempt()
    {
        m_server->setDown(true);
        const SyncCommand head = enqueue(1, 1);
        const SyncCommand tail = enqueue(1, 1);
        const SyncCommand other = enqueue(2, 5);
        testsupport::await(m_queue->flushPending());

        // Three commands are queued but two are sent, the heads of characters 1 and 2. The tail
        // was not part of the push, so its attempt count stays 0.
        QCOMPARE(syncLog(AppLogKind::request), QStringList{"sync.push begin count=2"});
        const QStringList failed = syncLog(AppLogKind::error);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed[0].startsWith(QStringLiteral("sync.push failed HttpFailure [")), qPrintable(failed[0]));
        QCOMPARE(row(head.commandId()).attemptCount, qint64(1));
        QCOMPARE(row(other.commandId()).attemptCount, qint64(1));
        QCOMPARE(row(tail.commandId()).attemptCount, qint64(0));
        for (const PendingSyncCommand& stored : rows()) {
            QCOMPARE(stored.status, QStringLiteral("pending"));
        }
        // The log line and the row carry the same error text, so a message found in one can be
        // matched with the other.
        QCOMPARE(QStringLiteral("sync.push failed ") + *row(head.commandId()).errorMessage, failed[0]);
    }

    void aPassWithOnlyARejectionEndsTheLoop()
    {
        const SyncCommand refused = enqueue(7, 1);
        const SyncCommand waiting = enqueue(7, 1);
        m_server->reject(refused.commandId());
        testsupport::await(m_queue->flushPending());

        // The pass accepted nothing, so no new head can have become free and the loop stops after
        // one request. The second command stays pending behind the rejected one.
        QCOMPARE(pushes().size(), 1);
        QCOMPARE(syncLog(AppLogKind::response), QStringList{"sync.push accepted=0 rejected=1 conflicts=0"});
        QVERIFY(syncLog(AppLogKind::error).isEmpty());
        const PendingSyncCommand stored = row(refused.commandId());
        QCOMPARE(stored.status, QStringLiteral("rejected"));
        QCOMPARE(stored.errorCode, std::optional<QString>(QStringLiteral("INVALID_COMMAND")));
        QCOMPARE(stored.errorMessage, std::optional<QString>(QStringLiteral("Refused.")));
        QCOMPARE(row(waiting.commandId()).status, QStringLiteral("pending"));
    }

    void aConflictIsLoggedAsAnErrorAndItsChainCanBeRebased()
    {
        m_server->setVersion(5, 9); // changed elsewhere since the sheet loaded version 7
        // The two commands get base versions 7 and 8, both behind the server's 9. Only the first
        // is sent and reported as a conflict.
        const SyncCommand head = enqueue(5, 7);
        const SyncCommand next = enqueue(5, 7);
        testsupport::await(m_queue->flushPending());

        QCOMPARE(pushes().size(), 1);
        // The same summary that is otherwise logged as a response is logged as an error as soon as
        // it contains a conflict. A rejection alone does not do that.
        QCOMPARE(syncLog(AppLogKind::error), QStringList{"sync.push accepted=0 rejected=0 conflicts=1"});
        QCOMPARE(row(head.commandId()).status, QStringLiteral("conflict"));
        QCOMPARE(row(head.commandId()).serverVersion, std::optional<qint64>(9));

        // Starts the chain again from the stored server version: 7 and 8 become 9 and 10. Both are
        // then accepted in two passes, which takes the server to 11.
        testsupport::await(m_queue->rebaseChainFrom(head.commandId()));
        QCOMPARE(row(head.commandId()).baseVersion, qint64(9));
        QCOMPARE(row(next.commandId()).baseVersion, qint64(10));
        testsupport::await(m_queue->flushPending());
        QVERIFY(rows().isEmpty());
        QCOMPARE(m_server->version(5), qint64(11));
    }

    void discardingThroughTheQueueFreesTheCharacter()
    {
        const SyncCommand refused = enqueue(7, 1);
        enqueue(7, 1);
        m_server->reject(refused.commandId());
        testsupport::await(m_queue->flushPending());
        testsupport::await(m_queue->discardChainFrom(refused.commandId()));
        QVERIFY(rows().isEmpty());
        // The waiting command went with the rejected one, so nothing is left to count from and the
        // new command gets the version passed in.
        QCOMPARE(enqueue(7, 1).baseVersion(), qint64(1));
    }

    void aSecondFlushWhileOneRunsReturnsAtOnce()
    {
        // Keeps the first push unanswered long enough for the steps below to happen while it runs.
        m_server->setDelay(400ms);
        const SyncCommand first = enqueue(4, 0);
        auto running = m_queue->flushOnce();
        // The flag is set by the time flushOnce returns its task, before anything is awaited.
        // Otherwise a second caller could slip in between.
        QVERIFY(m_queue->isRunning());

        // A second sheet change while the push is out: queued, and left for a later push.
        const SyncCommand later = enqueue(4, 0);
        QCOMPARE(later.baseVersion(), qint64(1));
        // The second push ends before it is even awaited: it never waits for the first.
        auto second = m_queue->flushOnce();
        QVERIFY(second.isReady());
        QCOMPARE(testsupport::await(std::move(second)).status, SyncFlushStatus::alreadyRunning);
        // The refused flush must not clear the flag, since it still belongs to the first push.
        QVERIFY(m_queue->isRunning());

        const SyncFlushResult done = testsupport::await(std::move(running));
        QCOMPARE(done.status, SyncFlushStatus::completed);
        // Only the first command was sent. The later one was queued behind it for the same
        // character and waits for a push of its own.
        QCOMPARE(done.pushResult->accepted.size(), 1);
        QCOMPARE(done.pushResult->accepted[0].commandId, first.commandId());
        QVERIFY(!m_queue->isRunning());
        QCOMPARE(syncLog(AppLogKind::request), QStringList{"sync.push begin count=1"});

        m_server->setDelay(0ms);
        // The later command has base version 1, which is the server's version after the first was
        // accepted, so it goes through and the queue is empty.
        QCOMPARE(testsupport::await(m_queue->flushOnce()).status, SyncFlushStatus::completed);
        QVERIFY(rows().isEmpty());
    }

    void aPushThatTimesOutCountsAnAttemptOnEverySentCommand()
    {
        // Replaces the services before anything is queued. The server's delay of 3 seconds below
        // is longer than both limits, so the client gives up before the answer comes.
        build(ApiClientTimeouts{2000ms, 300ms});
        m_server->setDelay(3s);
        const SyncCommand a = enqueue(1, 1);
        const SyncCommand b = enqueue(2, 1);
        const SyncFlushResult result = testsupport::await(m_queue->flushOnce());
        QCOMPARE(result.status, SyncFlushStatus::failed);
        // An exception_ptr does not reveal its type, so it is thrown again to look at the kind. A
        // failure of another type would leave the test and fail it.
        try {
            std::rethrow_exception(result.failure);
        } catch (const HttpFailure& failure) {
            QCOMPARE(failure.kind(), HttpFailureKind::ReceiveTimeout);
        }
        const QString text = errorText(result.failure);
        // Both commands travelled in the same push, so both rows get the same error text and one
        // attempt, and both stay pending for the next try.
        for (const SyncCommand& sent : {a, b}) {
            const PendingSyncCommand stored = row(sent.commandId());
            QCOMPARE(stored.attemptCount, qint64(1));
            QCOMPARE(stored.errorMessage, std::optional(text));
            QVERIFY(stored.lastAttemptAt.has_value());
            QCOMPARE(stored.status, QStringLiteral("pending"));
        }
        QCOMPARE(syncLog(AppLogKind::error), QStringList{QStringLiteral("sync.push failed ") + text});
        QVERIFY(!m_queue->isRunning());
    }

    void aSignedOutPushIsAFailedAttempt()
    {
        // Empties the shared optional, not the pointer, so the callback inside SyncApi now returns
        // no token.
        m_token->reset();
        const SyncCommand command = enqueue(1, 1);
        const SyncFlushResult result = testsupport::await(m_queue->flushOnce());
        QCOMPARE(result.status, SyncFlushStatus::failed);
        QCOMPARE(errorText(result.failure),
                 QStringLiteral("Bad state: Authentication is required to synchronize commands."));
        // The push stops before any request is made, yet it counts as a failed attempt on the row,
        // just like a network error.
        QVERIFY(pushes().isEmpty());
        QCOMPARE(row(command.commandId()).attemptCount, qint64(1));
        QCOMPARE(syncLog(AppLogKind::error),
                 QStringList{"sync.push failed Bad state: Authentication is required to synchronize commands."});
    }

    void nothingIsLostWhileTheBackendIsDown()
    {
        m_server->setDown(true);
        m_server->setVersion(2, 5);
        QList<SyncCommand> made;
        // Each round adds one command per character and fails to push it. The versions still count
        // on, 0 to 2 for character 1 and 5 to 7 for character 2, because the earlier commands stay
        // queued.
        for (int i = 0; i < 3; ++i) {
            made.append(enqueue(1, 0, gameplay("hp", i)));
            made.append(enqueue(2, 5, gameplay("hp", i)));
            testsupport::await(m_queue->flushPending());
        }
        QCOMPARE(rows().size(), 6);

        m_server->setDown(false);
        testsupport::await(m_queue->flushPending());
        QVERIFY(rows().isEmpty());
        QList<std::tuple<QString, qint64, qint64>> expected;
        // Lists the commands by character, each chain in the order it was made. The server's list
        // is sorted the same way below, and that sort must be stable or it could hide a chain sent
        // in the wrong order.
        for (const qint64 character : {1, 2}) {
            for (const SyncCommand& command : made) {
                if (command.targetId() == character) {
                    expected.append({command.commandId(), character, command.baseVersion()});
                }
            }
        }
        QList<std::tuple<QString, qint64, qint64>> applied = m_server->appliedCommands();
        // Chains go out one pass at a time, characters interleaved; each chain in its own order.
        std::stable_sort(applied.begin(), applied.end(),
                         [](const auto& l, const auto& r) { return std::get<1>(l) < std::get<1>(r); });
        QCOMPARE(applied, expected);
        // Three accepted commands each: character 1 goes from 0 to 3 and character 2 from 5 to 8.
        // A lost or repeated command would give other numbers.
        QCOMPARE(m_server->version(1), qint64(3));
        QCOMPARE(m_server->version(2), qint64(8));
    }

    void aCommandQueuedBeforeTheProcessEndedIsPushedAtTheNextStart()
    {
        // Base version 0 fits a character the server has not seen, so the push after the restart
        // is accepted.
        const SyncCommand queued = enqueue(6, 0);
        build(); // a new program run: new database object on the same file
        QCOMPARE(rows().size(), 1);
        testsupport::await(m_queue->flushPending());
        QCOMPARE(m_server->appliedCommands().size(), 1);
        QCOMPARE(std::get<0>(m_server->appliedCommands()[0]), queued.commandId());
    }

    void aFailureToReadTheBatchIsThrownAndClearsTheFlag()
    {
        PendingSyncCommand stored;
        stored.commandId = QStringLiteral("odd");
        stored.createdAt = QDateTime::currentDateTimeUtc();
        stored.targetId = 2;
        stored.type = QStringLiteral("teleport");
        stored.payloadJson = QStringLiteral("{}");
        stored.insertedAt = stored.createdAt;
        // Written directly to the table, because enqueue takes an enum value and could not store
        // this type.
        QVERIFY(testsupport::await(m_db->insert<Commands>(stored)));
        // The second round is the real test of the flag. Had the first failure left it set,
        // flushOnce would return alreadyRunning without throwing and the test would reach QFAIL.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                testsupport::await(m_queue->flushOnce());
                QFAIL("an unreadable queue must fail the push");
            } catch (const FormatFailure& failure) {
                QCOMPARE(failure.message(), QStringLiteral("Unsupported sync command type: teleport"));
            }
            QVERIFY(!m_queue->isRunning());
        }
        // flushPending passes the failure on to its caller too. A failed push is recorded and ends
        // the loop quietly, but a queue that cannot be read is reported.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, testsupport::await(m_queue->flushPending()));
        QVERIFY(pushes().isEmpty());
    }
};

// A QCoreApplication without a display is enough here: the HTTP client and the awaited tasks need
// its event loop, and nothing is drawn.
QTEST_GUILESS_MAIN(SyncQueueTest)
#include "sync_queue_test.moc"
