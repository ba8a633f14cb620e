/*
 * Checks the sync queue's storage rules by driving SyncQueueStore through its tasks and then
 * reading the table directly. Each test starts with an empty database in its own temporary
 * directory and a clock that moves only when the test moves it. Commands go in with a chosen base
 * version or through enqueueNext, which works the version out from the chain; nextBatch then
 * offers the heads of unblocked chains. Push answers, failed attempts, rebasing and discarding
 * change those rows, and the tests compare what is left. The later tests cover live queries and
 * reopening the file after an orderly or abrupt end.
 */
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/sync/sync_queue_store.h"
#include "support/await_task.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <memory>

using Commands = PendingSyncCommandsTable;

// Compares two JSON values by their text, member order included (the wire keeps it).
#define COMPARE_JSON(actual, expected)                                                                                 \
    QCOMPARE(QString::fromStdString((actual).dump()), QString::fromStdString((expected).dump()))

namespace {

// A whole second in UTC, so a time derived from it with addSecs comes back from the table equal to
// what went in.
const QDateTime start(QDate(2024, 4, 1), QTime(9, 0, 0), QTimeZone::utc());

// Keeps the order of the list, so comparing the result checks the order of the commands as well as
// which ones are there.
QStringList idsOf(const QList<SyncCommand>& commands)
{
    QStringList ids;
    for (const SyncCommand& command : commands) {
        ids.append(command.commandId());
    }
    return ids;
}

QStringList idsOf(const QList<PendingSyncCommand>& rows)
{
    QStringList ids;
    for (const PendingSyncCommand& row : rows) {
        ids.append(row.commandId);
    }
    return ids;
}

// markAttemptFailed takes a std::exception_ptr, so the failure is wrapped without being thrown.
// Its message text is looked for later in the stored errorMessage.
std::exception_ptr timeoutFailure()
{
    return std::make_exception_ptr(HttpFailure({QStringLiteral("POST"), QStringLiteral("/sync/push"), std::nullopt},
                                               HttpFailureKind::ReceiveTimeout, std::nullopt,
                                               QStringLiteral("No answer within 15 s.")));
}

} // namespace

// SyncQueueStore on a real SQLite file. The store's clock is pinned, so that several rows can be
// inserted within one second on purpose: the stored times have one-second resolution.
class SyncQueueStoreTest : public QObject {
    Q_OBJECT
private:
    // init() fills these three from top to bottom and cleanup() empties them from bottom to top,
    // because the store works on a raw pointer to the database and the database on a file in the
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<SyncQueueStore> m_store;
    // The store's clock reads this member at each call, so assigning to it moves time for the next
    // operation without building a new store.
    QDateTime m_now;

    // Stays the same within one test, so a database that is closed and opened again, or opened by
    // a child process, finds the same rows.
    QString databasePath() const { return m_dir->filePath(QStringLiteral("emberhall.sqlite")); }

    // The base version is taken as given, so a test can build gaps, stale versions or chains out
    // of order. Without `created` the command is made at the current m_now. The id is also the
    // payload's value, which gives commands with different ids different contents.
    SyncCommand command(const QString& id, qint64 target, qint64 base, std::optional<QDateTime> created = {},
                        SyncCommandType type = SyncCommandType::updateGameplay)
    {
        return SyncCommand(id, created.value_or(m_now), target, base, type,
                           Json{{"field", "hp"}, {"value", toStd(id)}});
    }

    // Stores the command with its own base version. chain() goes through enqueueNext instead,
    // where the store picks the version.
    void enqueue(const SyncCommand& command) { testsupport::await(m_store->enqueue(command)); }

    // Queues `count` commands for `target` in one second, chained from `serverVersion`, and returns
    // them. Their ids sort in the reverse order of insertion, so that nothing can pass for the chain
    // order by sorting on ids.
    QList<SyncCommand> chain(const QString& prefix, qint64 target, qint64 serverVersion, int count)
    {
        QList<SyncCommand> made;
        for (int i = 0; i < count; ++i) {
            // With prefix "x" and a count of 3 the ids are "xz", "xy" and "xx", in that order of
            // insertion.
            const QString id = prefix + QChar(u'z' - i);
            // The same serverVersion is passed each time; the growth comes from the rows already
            // queued. Starting at 4, three calls give base versions 4, 5 and 6. Each call is
            // awaited before the next, so the order of insertion is fixed.
            made.append(testsupport::await(m_store->enqueueNext(id, m_now, serverVersion, target, SyncCommandType::rest,
                                                                Json{{"type", "short"}})));
        }
        return made;
    }

    // Reads the table without the store, so rows that are blocked or wait behind another command
    // show up too. Sorting on insertedAt alone would leave rows of one second in no defined order;
    // insertionOrder settles those ties.
    QList<PendingSyncCommand> rows()
    {
        return testsupport::await(
            m_db->select<Commands>({}, {Commands::insertedAt.ascending(), Commands::insertionOrder.ascending()}));
    }

    // Throws when the id is not stored, so a test that loses a row stops with the id in the
    // message instead of reading an empty optional.
    PendingSyncCommand row(const QString& id)
    {
        auto found = testsupport::await(m_db->selectOne<Commands>(Commands::commandId.equals(id)));
        if (!found) {
            throw std::runtime_error("no row " + id.toStdString());
        }
        return *found;
    }

    QList<SyncCommand> nextBatch() { return testsupport::await(m_store->nextBatch()); }

    // The failure has to surface when the task is awaited: a call that throws before it returns
    // its task would miss this try block. Failures of other types pass through to the caller.
    // QFAIL and QCOMPARE return from this helper only, so the calling test goes on with its next
    // line.
    template <typename T> void expectStateFailure(QCoro::Task<T> task, const QString& message)
    {
        try {
            testsupport::await(std::move(task));
            QFAIL("the call must fail");
        } catch (const StateFailure& failure) {
            QCOMPARE(failure.message(), message);
        }
    }

private Q_SLOTS:
    // The child run of crashedProcessKeepsItsQueuedCommand: queue one command, then end the process
    // at once, with no destructor and no close of the database, as a crash would.
    void initTestCase()
    {
        // Holds the path of the database the child has to write to. It is set only in the
        // environment that crashedProcessKeepsItsQueuedCommand gives its child.
        const QString path = qEnvironmentVariable("EMBERHALL_TEST_ENQUEUE_AND_DIE");
        if (path.isEmpty()) {
            return;
        }
        auto* db = new AppDatabase(path);
        auto* store = new SyncQueueStore(db, [] { return start; });
        // Awaited to the end, so the command counts as stored before the process stops. The parent
        // then checks that a finished enqueue needs no later close to be kept.
        testsupport::await(store->enqueue(SyncCommand(QStringLiteral("before-crash"), start, 7, 3,
                                                      SyncCommandType::updateGameplay, Json{{"current_hp", 9}})));
        // Skips exit handlers and static destructors, and keeps the child from running any test
        // function. It is reached only if enqueue did not throw, so exit code 0 tells the parent
        // that the command was accepted.
        std::_Exit(0);
    }

    // Qt Test runs this before each test function. A new directory means that no row of an earlier
    // test is seen, and setting m_now back undoes any time an earlier test added.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<AppDatabase>(databasePath());
        m_now = start;
        // The lambda captures `this` and not a copy of the time, so later changes to m_now reach
        // the store.
        m_store = std::make_unique<SyncQueueStore>(m_db.get(), [this] { return m_now; });
    }
    // The store goes before the database it points to, and the database before the directory that
    // holds its file. A test may already have reset some of these; resetting an empty pointer does
    // nothing.
    void cleanup()
    {
        m_store.reset();
        m_db.reset();
        m_dir.reset();
    }

    void enqueueStoresAPendingRowAndIgnoresDuplicates()
    {
        // Both times carry a fraction to show the rounding. Created at 08:59:58.500 is stored as
        // 08:59:58, and inserted at 09:00:00.750 is stored as 09:00:00.
        const QDateTime created = start.addMSecs(-1500);
        m_now = start.addMSecs(750);
        enqueue(SyncCommand(QStringLiteral("a"), created, 7, 3, SyncCommandType::toggleEquipment,
                            Json{{"source", "inventory"}, {"item_id", 11}, {"confirm", false}}));

        PendingSyncCommand expected;
        expected.commandId = QStringLiteral("a");
        expected.createdAt = start.addSecs(-2); // whole seconds, never moved forward
        expected.targetId = 7;
        expected.baseVersion = 3;
        expected.type = QStringLiteral("toggle_equipment");
        // The keys are not in alphabetical order, so a JSON type that sorts its members would fail
        // here.
        expected.payloadJson = QStringLiteral(R"({"source":"inventory","item_id":11,"confirm":false})");
        expected.insertedAt = start;
        QCOMPARE(rows(), QList<PendingSyncCommand>{expected});

        // The same id again, even with other contents: nothing changes, nothing fails.
        enqueue(command(QStringLiteral("a"), 8, 99));
        QCOMPARE(rows(), QList<PendingSyncCommand>{expected});
    }

    // The expected values all fit one rule: the larger of the server version and the highest
    // queued base version plus one. With 5 queued and the server at 10 that is 10 against 6, so
    // 10; with 3 and 4 queued and a stale server version of 2 it is 2 against 5, so 5.
    void nextBaseVersionFollowsTheChain_data()
    {
        QTest::addColumn<QList<qint64>>("queued");
        QTest::addColumn<qint64>("serverVersion");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("nothing queued") << QList<qint64>{} << qint64(5) << qint64(5);
        QTest::addRow("chain from the server version") << QList<qint64>{5, 6} << qint64(5) << qint64(7);
        QTest::addRow("chain out of order") << QList<qint64>{6, 5} << qint64(5) << qint64(7);
        QTest::addRow("server moved past the chain") << QList<qint64>{5} << qint64(10) << qint64(10);
        QTest::addRow("stale server version") << QList<qint64>{3, 4} << qint64(2) << qint64(5);
    }
    void nextBaseVersionFollowsTheChain()
    {
        QFETCH(QList<qint64>, queued);
        QFETCH(qint64, serverVersion);
        QFETCH(qint64, expected);
        for (qsizetype i = 0; i < queued.size(); ++i) {
            // Inserted in the order of the list, so the "chain out of order" case really stores 6
            // before 5 and a store that looks only at the last row would answer 6.
            enqueue(command(QStringLiteral("c%1").arg(i), 4, queued[i]));
        }
        // Counting this row would turn the expected answer into 1001.
        enqueue(command(QStringLiteral("other"), 5, 1000)); // another character's chain does not count
        QCOMPARE(testsupport::await(m_store->nextBaseVersion(serverVersion, 4)), expected);
    }

    // A batch takes one command per character, so a chain of three needs three rounds. Accepting
    // the head deletes its row, which makes the next command the head.
    void threeCommandsGoOutOnePerPush()
    {
        const QList<SyncCommand> made = chain(QStringLiteral("x"), 3, 4, 3);
        QCOMPARE(made[0].baseVersion(), 4);
        QCOMPARE(made[1].baseVersion(), 5);
        QCOMPARE(made[2].baseVersion(), 6);
        QCOMPARE(made[0].createdAt(), m_now);

        for (const SyncCommand& expected : made) {
            const QList<SyncCommand> batch = nextBatch();
            QCOMPARE(batch.size(), 1);
            QCOMPARE(batch[0].commandId(), expected.commandId());
            QCOMPARE(batch[0].baseVersion(), expected.baseVersion());
            COMPARE_JSON(batch[0].payload(), Json({{"type", "short"}}));
            // The accepted entry holds the id, the character and the new version, which is one
            // above the command's base: base 4 is answered with 5.
            testsupport::await(
                m_store->applyPushResult({{{expected.commandId(), 3, expected.baseVersion() + 1}}, {}, {}}));
        }
        // An empty batch alone could also mean a blocked chain. The empty table shows that the
        // accepted rows were really deleted.
        QVERIFY(nextBatch().isEmpty());
        QVERIFY(rows().isEmpty());
    }

    void aBatchHoldsTheFirst100CharactersInCreationOrder()
    {
        // Inserted in a shuffled order, created one second apart: creation order decides.
        QList<int> order;
        for (int i = 0; i < 150; ++i) {
            order.append(i);
        }
        // The expected result does not depend on the shuffle, so a different random order in each
        // run is harmless.
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        for (const int i : order) {
            // Moves the insertion time along the shuffled order, so insertion time and creation
            // time disagree and only sorting by creation gives the expected batch.
            m_now = m_now.addSecs(1);
            enqueue(command(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i, 1, start.addSecs(i)));
        }
        const QList<SyncCommand> batch = nextBatch();
        QCOMPARE(batch.size(), 100);
        // Command i belongs to character 1000 + i, so the character at each position proves the
        // order. Characters 1100 to 1149 are past the limit of 100 and stay out.
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(batch[i].targetId(), 1000 + i);
        }
    }

    void tiesWithinOneSecondKeepTheInsertionOrder()
    {
        // Ids in reverse alphabetical order, so neither id nor time can explain the expected order.
        enqueue(command(QStringLiteral("z-char3"), 3, 1));
        enqueue(command(QStringLiteral("y-char1-first"), 1, 1));
        enqueue(command(QStringLiteral("x-char1-second"), 1, 2));
        enqueue(command(QStringLiteral("w-char2"), 2, 1));
        // "x-char1-second" is missing because its character already has an older command in the
        // batch. The other three keep the order in which they were queued.
        QCOMPARE(idsOf(nextBatch()), (QStringList{"z-char3", "y-char1-first", "w-char2"}));
    }

    void aRejectedCommandBlocksOnlyItsCharacter()
    {
        // Character 7 gets base versions 1 and 2, and character 8 gets base version 1. The second
        // command of 7 is there to show that a pending row behind a rejected one is held back too.
        const QList<SyncCommand> seven = chain(QStringLiteral("seven-"), 7, 1, 2);
        const QList<SyncCommand> eight = chain(QStringLiteral("eight-"), 8, 1, 1);
        // Leaves an attempt count of 1 and a transport error on the row, so the checks below can
        // tell that the rejection keeps the count and replaces the message.
        testsupport::await(m_store->markAttemptFailed({seven[0].commandId()}, timeoutFailure()));
        m_now = m_now.addSecs(30);
        // The answer arrives 30 seconds after the failed attempt, so lastAttemptAt shows which of
        // the two wrote it last.
        testsupport::await(m_store->applyPushResult(
            {{}, {{seven[0].commandId(), QStringLiteral("INVALID_FIELD"), QStringLiteral("No such field."), 4}}, {}}));

        const PendingSyncCommand rejected = row(seven[0].commandId());
        QCOMPARE(rejected.status, QStringLiteral("rejected"));
        QCOMPARE(rejected.errorCode, std::optional<QString>(QStringLiteral("INVALID_FIELD")));
        QCOMPARE(rejected.errorMessage, std::optional<QString>(QStringLiteral("No such field.")));
        QCOMPARE(rejected.serverVersion, std::optional<qint64>(4));
        QCOMPARE(rejected.lastAttemptAt, std::optional(m_now));
        QCOMPARE(rejected.attemptCount, 1); // an answer is not a failed attempt

        QCOMPARE(idsOf(nextBatch()), QStringList{eight[0].commandId()});
        expectStateFailure(m_store->enqueueNext(QStringLiteral("new"), m_now, 1, 7, SyncCommandType::rest, {}),
                           QStringLiteral("Character 7 has an unresolved sync outcome."));
        // Asking for a version alone is refused as well, not just storing a command. This check
        // reads text(), which puts "Bad state: " before the message that expectStateFailure
        // compares.
        try {
            testsupport::await(m_store->nextBaseVersion(1, 7));
            QFAIL("a blocked character takes no new command");
        } catch (const StateFailure& failure) {
            QCOMPARE(failure.text(), QStringLiteral("Bad state: Character 7 has an unresolved sync outcome."));
        }
        // Character 8 still counts on from its queued base version 1, untouched by the block on
        // character 7.
        QCOMPARE(testsupport::await(m_store->nextBaseVersion(1, 8)), 2);
        QCOMPARE(rows().size(), 3); // nothing stored for the refused command

        // Discarding the rejected chain frees the character.
        testsupport::await(m_store->discardChainFrom(seven[0].commandId()));
        // With both rows of the chain gone nothing is left to count from, so the passed server
        // version 1 comes back unchanged.
        QCOMPARE(testsupport::await(m_store->nextBaseVersion(1, 7)), 1);
    }

    // One row for each outcome a push can report, plus one that the answer does not mention.
    void applyPushResultTouchesOnlyTheNamedRows()
    {
        enqueue(command(QStringLiteral("accepted"), 1, 1));
        enqueue(command(QStringLiteral("rejected"), 2, 1));
        enqueue(command(QStringLiteral("conflict"), 3, 1));
        enqueue(command(QStringLiteral("silent"), 4, 1));
        // Gives "conflict" an error for the answer to clear, and gives "silent" values that would
        // visibly change if the answer touched rows it does not name.
        testsupport::await(
            m_store->markAttemptFailed({QStringLiteral("silent"), QStringLiteral("conflict")}, timeoutFailure()));
        const PendingSyncCommand silentBefore = row(QStringLiteral("silent"));
        m_now = m_now.addSecs(5);

        SyncPushResult result;
        result.accepted = {{QStringLiteral("accepted"), 1, 2}, {QString(), 0, 0}};
        result.rejected = {{QStringLiteral("rejected"), QStringLiteral("UNKNOWN"), std::nullopt, std::nullopt}};
        // "no-such-row" is not in the table: an answer for an unknown command is passed over and
        // does not stop the others from being applied.
        result.conflicts = {{QStringLiteral("conflict"), QStringLiteral("VERSION_MISMATCH"), 9, std::nullopt},
                            {QStringLiteral("no-such-row"), QStringLiteral("X"), 1, std::nullopt}};
        testsupport::await(m_store->applyPushResult(result));

        // The accepted row is deleted, while rejected and conflicting rows stay with their outcome
        // until the chain is rebased or discarded.
        QCOMPARE(idsOf(rows()), (QStringList{"rejected", "conflict", "silent"}));
        const PendingSyncCommand rejected = row(QStringLiteral("rejected"));
        QCOMPARE(rejected.status, QStringLiteral("rejected"));
        QCOMPARE(rejected.errorCode, std::optional<QString>(QStringLiteral("UNKNOWN")));
        QCOMPARE(rejected.errorMessage, std::nullopt);
        QCOMPARE(rejected.serverVersion, std::nullopt);

        const PendingSyncCommand conflict = row(QStringLiteral("conflict"));
        QCOMPARE(conflict.status, QStringLiteral("conflict"));
        QCOMPARE(conflict.serverVersion, std::optional<qint64>(9));
        QCOMPARE(conflict.attemptCount, 1);
        // "Nothing" clears the earlier transport error: the row shows the server's answer only.
        QCOMPARE(conflict.errorMessage, std::nullopt);
        QCOMPARE(conflict.lastAttemptAt, std::optional(m_now));

        QCOMPARE(row(QStringLiteral("silent")), silentBefore);
        // The rejected and the conflicting row block their characters, so only the row without an
        // answer is offered again.
        QCOMPARE(idsOf(nextBatch()), QStringList{"silent"});
    }

    void aFailedPushCountsAnAttemptOnEachSentCommand()
    {
        enqueue(command(QStringLiteral("a"), 1, 1));
        enqueue(command(QStringLiteral("b"), 2, 1));
        enqueue(command(QStringLiteral("c"), 3, 1));
        const std::exception_ptr failure = timeoutFailure();
        m_now = m_now.addSecs(10);
        // "gone" has no row and is ignored, while "a" and "b" are still counted.
        testsupport::await(m_store->markAttemptFailed({"a", "b", "gone"}, failure));
        m_now = m_now.addSecs(10);
        testsupport::await(m_store->markAttemptFailed({"a"}, failure));
        // An empty list is allowed and changes nothing: the count of "a" stays at 2.
        testsupport::await(m_store->markAttemptFailed({}, failure));

        const PendingSyncCommand a = row(QStringLiteral("a"));
        QCOMPARE(a.attemptCount, 2);
        QCOMPARE(a.lastAttemptAt, std::optional(m_now));
        // The stored message is what errorText makes of the failure, so the row and other users of
        // errorText show the same words.
        QCOMPARE(a.errorMessage, std::optional<QString>(errorText(failure)));
        QVERIFY(a.errorMessage->contains(QStringLiteral("No answer within 15 s.")));
        QCOMPARE(a.status, QStringLiteral("pending"));
        QCOMPARE(a.errorCode, std::nullopt);
        QCOMPARE(row(QStringLiteral("b")).attemptCount, 1);
        // "b" was only in the first failed push, so its time stays at 10 seconds after the start
        // while that of "a" moves on to 20.
        QCOMPARE(row(QStringLiteral("b")).lastAttemptAt, std::optional(start.addSecs(10)));
        QCOMPARE(row(QStringLiteral("c")).attemptCount, 0);
        QCOMPARE(row(QStringLiteral("c")).lastAttemptAt, std::nullopt);
        QCOMPARE(nextBatch().size(), 3); // a transport failure never blocks
    }

    void rebasingAConflictRechainsItAndWhatFollows()
    {
        // One earlier row of the same second stays as it is; the conflict and the two rows queued
        // after it count up from the server's version, in insertion order (ids sort the other way).
        enqueue(command(QStringLiteral("d-earlier"), 6, 2));
        enqueue(command(QStringLiteral("c-conflict"), 6, 3));
        enqueue(command(QStringLiteral("b-later"), 6, 4));
        // Puts the last row of the chain in a later second. What follows the conflict must then be
        // found both by insertion order within a second and by a later insertion time.
        m_now = m_now.addSecs(1);
        enqueue(command(QStringLiteral("a-latest"), 6, 5));
        enqueue(command(QStringLiteral("other"), 9, 3));
        // Gives the two followers an attempt count and an error, so the loop below can see that
        // rebasing clears them as well.
        testsupport::await(m_store->markAttemptFailed({"b-later", "a-latest"}, timeoutFailure()));
        testsupport::await(m_store->applyPushResult(
            {{},
             {},
             {{QStringLiteral("c-conflict"), QStringLiteral("VERSION_MISMATCH"), 9, QStringLiteral("Stale.")}}}));
        // Taken after the failed attempts and the conflict and before the rebase, so the
        // comparisons at the end isolate what the rebase does.
        const PendingSyncCommand earlier = row(QStringLiteral("d-earlier"));
        const PendingSyncCommand other = row(QStringLiteral("other"));

        testsupport::await(m_store->rebaseChainFrom(QStringLiteral("c-conflict")));

        const QStringList chainIds{"c-conflict", "b-later", "a-latest"};
        for (qsizetype i = 0; i < chainIds.size(); ++i) {
            const PendingSyncCommand rebased = row(chainIds[i]);
            // The server reported version 9, so the three rows get 9, 10 and 11 in place of 3, 4
            // and 5.
            QCOMPARE(rebased.baseVersion, 9 + i);
            QCOMPARE(rebased.status, QStringLiteral("pending"));
            QCOMPARE(rebased.attemptCount, 0);
            QCOMPARE(rebased.lastAttemptAt, std::nullopt);
            QCOMPARE(rebased.errorCode, std::nullopt);
            QCOMPARE(rebased.errorMessage, std::nullopt);
            QCOMPARE(rebased.serverVersion, std::nullopt);
        }
        QCOMPARE(row(QStringLiteral("d-earlier")), earlier);
        QCOMPARE(row(QStringLiteral("other")), other);
    }

    // Each row names a state of "head" in which rebasing is refused. "pending" and "missing" need
    // no preparation: the first leaves the queued rows as they are, the second asks for an id that
    // was never stored.
    void onlyAVersionConflictCanBeRebased_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addRow("rejected") << "rejected";
        QTest::addRow("pending") << "pending";
        QTest::addRow("conflict without server version") << "conflict-null";
        QTest::addRow("missing row") << "missing";
    }
    void onlyAVersionConflictCanBeRebased()
    {
        QFETCH(QString, outcome);
        enqueue(command(QStringLiteral("head"), 6, 3));
        enqueue(command(QStringLiteral("tail"), 6, 4));
        if (outcome == QLatin1String("rejected")) {
            // The rejection carries server version 7, so a known server version is not enough to
            // allow a rebase; the status must be a conflict.
            testsupport::await(
                m_store->applyPushResult({{}, {{QStringLiteral("head"), QStringLiteral("BAD"), std::nullopt, 7}}, {}}));
        } else if (outcome == QLatin1String("conflict-null")) {
            testsupport::await(
                m_store->applyPushResult({{}, {}, {{QStringLiteral("head"), QStringLiteral("X"), 7, std::nullopt}}}));
            // Empties the column directly in the table, leaving a conflict with no version to
            // count up from.
            testsupport::await(m_db->update<Commands>({Commands::serverVersion.setNull()},
                                                      Commands::commandId.equals(QStringLiteral("head"))));
        }
        const QList<PendingSyncCommand> before = rows();
        expectStateFailure(m_store->rebaseChainFrom(outcome == QLatin1String("missing") ? QStringLiteral("nope")
                                                                                        : QStringLiteral("head")),
                           QStringLiteral("Only a version conflict can be rebased."));
        // The refusal must come before any write, or the tail could be left with a version that no
        // longer fits its head.
        QCOMPARE(rows(), before);
    }

    void discardingTakesTheRowAndWhatWasQueuedAfterIt()
    {
        // Four rows of one chain in one second, one more a second later, and another character.
        const QList<SyncCommand> sameSecond = chain(QStringLiteral("s"), 5, 1, 4);
        m_now = m_now.addSecs(1);
        // Continues the same chain: versions 1 to 4 are queued, so this command gets 5 although
        // the server version passed is 1. It has to be queued before the conflict below, since a
        // blocked character takes no new command.
        const QList<SyncCommand> nextSecond = chain(QStringLiteral("n"), 5, 1, 1);
        const QList<SyncCommand> other = chain(QStringLiteral("o"), 6, 1, 2);
        testsupport::await(m_store->applyPushResult(
            {{}, {}, {{sameSecond[1].commandId(), QStringLiteral("VERSION_MISMATCH"), 8, std::nullopt}}}));

        // Removes the second, third and fourth row of the first second and the one queued a second
        // later. The first row was queued earlier and stays, as do both rows of character 6.
        testsupport::await(m_store->discardChainFrom(sameSecond[1].commandId()));
        QCOMPARE(idsOf(rows()), (QStringList{sameSecond[0].commandId(), other[0].commandId(), other[1].commandId()}));

        // A missing row: nothing happens.
        testsupport::await(m_store->discardChainFrom(QStringLiteral("nope")));
        QCOMPARE(rows().size(), 3);

        // The last row of a chain goes alone; an earlier second stays.
        testsupport::await(m_store->discardChainFrom(other[1].commandId()));
        QCOMPARE(idsOf(rows()), (QStringList{sameSecond[0].commandId(), other[0].commandId()}));
        Q_UNUSED(nextSecond);
    }

    void aStoredRowOfAnUnknownTypeFailsTheBatch()
    {
        // A readable command of another character. It does not save the batch: one unreadable row
        // makes the whole call fail.
        enqueue(command(QStringLiteral("good"), 1, 1));
        PendingSyncCommand stored;
        stored.commandId = QStringLiteral("odd");
        stored.createdAt = start;
        stored.targetId = 2;
        stored.baseVersion = 1;
        stored.type = QStringLiteral("teleport");
        stored.payloadJson = QStringLiteral("{}");
        stored.insertedAt = start;
        // Inserted straight into the table, because a SyncCommand takes its type from the enum and
        // "teleport" has to be stored as text.
        QVERIFY(testsupport::await(m_db->insert<Commands>(stored)));
        try {
            nextBatch();
            QFAIL("an unknown type must fail the batch");
        } catch (const FormatFailure& failure) {
            QCOMPARE(failure.message(), QStringLiteral("Unsupported sync command type: teleport"));
        }
    }

    void aBatchSkipsBlockedChainsWhateverTheirLength()
    {
        // The first 600 pending rows (in creation order) all belong to one blocked character; the
        // heads of 100 other characters come after them.
        const auto fill = [](Transaction& tx) {
            // Row 0 is the conflict and rows 1 to 599 wait behind it. Rows 600 to 699 belong to
            // characters 700 to 799 with one command each, so a full batch of 100 is possible only
            // if the search goes past all the blocked rows.
            for (int i = 0; i < 700; ++i) {
                PendingSyncCommand stored;
                stored.commandId = QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0'));
                stored.createdAt = start.addSecs(i);
                stored.targetId = i < 600 ? 1 : 100 + i;
                stored.baseVersion = i;
                stored.type = QStringLiteral("rest");
                stored.payloadJson = QStringLiteral("{}");
                stored.insertedAt = start;
                stored.status = i == 0 ? QStringLiteral("conflict") : QStringLiteral("pending");
                tx.insert<Commands>(stored);
            }
        };
        // Writes the 700 rows in one transaction instead of 700 separate ones.
        testsupport::await(m_db->transaction(fill));
        const QList<SyncCommand> batch = nextBatch();
        QCOMPARE(batch.size(), 100);
        QCOMPARE(batch.first().targetId(), 700);
        QCOMPARE(batch.last().targetId(), 799);
    }

    void watchAllFollowsEveryChange()
    {
        // The first read finishes later, so the query starts out loading. The QTRY macros keep the
        // event loop running until the rows have arrived.
        std::shared_ptr<LiveQuery<PendingSyncCommand>> entries = m_store->watchAll();
        QVERIFY(entries->state().isLoading());
        QTRY_VERIFY(entries->state().hasData());
        QVERIFY(entries->rows().isEmpty());
        // Attached after the first result, so it counts only signals caused by later changes.
        QSignalSpy changes(entries.get(), &StateNotifier::changed);

        enqueue(command(QStringLiteral("b"), 1, 1));
        m_now = m_now.addSecs(1);
        enqueue(command(QStringLiteral("a"), 2, 1));
        // "b" comes first because it was inserted a second earlier; sorting by id would put "a"
        // first.
        QTRY_COMPARE(idsOf(entries->rows()), (QStringList{"b", "a"}));

        const int seen = changes.count();
        testsupport::await(m_store->applyPushResult({{{QStringLiteral("b"), 1, 2}}, {}, {}}));
        QTRY_COMPARE(idsOf(entries->rows()), QStringList{"a"});
        QVERIFY(changes.count() > seen);

        testsupport::await(m_store->discardChainFrom(QStringLiteral("a")));
        // An empty result still counts as data, which keeps a drained queue apart from one that is
        // still loading.
        QTRY_VERIFY(entries->rows().isEmpty());
        QVERIFY(entries->state().hasData());

        // A database that went away shows as an error, keeping the last rows.
        m_db->close();
        // Asks for a new read, which now meets a closed database and turns the state into an
        // error.
        entries->refresh();
        QTRY_VERIFY(entries->state().hasError());
    }

    void crashedProcessKeepsItsQueuedCommand()
    {
        // Closes this process's database before the child opens the same file, so the rows read
        // later come from the file and not from an object that stayed open.
        m_store.reset();
        m_db.reset();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child inherits the rest of the environment, which it may need to find its libraries.
        // This one variable makes its initTestCase queue a command and end.
        environment.insert(QStringLiteral("EMBERHALL_TEST_ENQUEUE_AND_DIE"), databasePath());
        child.setProcessEnvironment(environment);
        // Any one test function: the child ends in initTestCase.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("queuedCommandsSurviveARestart")});
        // False when the child did not start or is still running after 30 seconds, so a hanging
        // child fails the test instead of blocking the run.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        m_db = std::make_unique<AppDatabase>(databasePath());
        m_store = std::make_unique<SyncQueueStore>(m_db.get(), [this] { return m_now; });
        const QList<SyncCommand> batch = nextBatch();
        // The id, character 7 and base version 3 are the values written in initTestCase; the two
        // places have to change together.
        QCOMPARE(idsOf(batch), QStringList{"before-crash"});
        QCOMPARE(batch[0].targetId(), qint64(7));
        QCOMPARE(batch[0].baseVersion(), qint64(3));
    }

    // The orderly counterpart of the crash test: store and database are destroyed before the file
    // is opened again. The name of this function is also passed to the child process there, so a
    // rename has to be made in both places.
    void queuedCommandsSurviveARestart()
    {
        enqueue(command(QStringLiteral("kept"), 4, 2));
        m_store.reset();
        m_db.reset();
        m_db = std::make_unique<AppDatabase>(databasePath());
        m_store = std::make_unique<SyncQueueStore>(m_db.get(), [this] { return m_now; });
        QCOMPARE(idsOf(nextBatch()), QStringList{"kept"});
    }
};

// Creates a QCoreApplication without a display, which gives the awaited tasks and live queries an
// event loop and the crash test the path of its own executable.
QTEST_GUILESS_MAIN(SyncQueueStoreTest)
#include "sync_queue_store_test.moc"
