/*
 * Runs AppDatabase against a real SQLite file in a temporary folder. Tests issue typed inserts,
 * selects, updates, removals and transactions as QCoro tasks, wait for them with `await`, and
 * compare the rows that come back. Where the stored form matters, such as schema, version number
 * or raw integers, the file is also opened directly through SqliteFile, and several tests put the
 * AppDatabase in an inner block or call `close()` so that it has let go of the file first.
 * Live-query tests count change signals and then call `settle`, so that a late extra signal would
 * still be noticed.
 */
#include "core/storage/api_snapshots_table.h"
#include "core/storage/app_database.h"
#include "core/storage/database_exception.h"
#include "core/storage/pending_sync_commands_table.h"
#include "file_mode.h"
#include "sqlite_file.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using Commands = PendingSyncCommandsTable;
using Snapshots = ApiSnapshotsTable;

namespace {

// A whole second in UTC, because stored times lose their milliseconds and come back in UTC. With a
// fraction here, rows read back would no longer equal the rows written.
const QDateTime baseTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);

// Leaves status, attempt count and the optional fields at the struct's own defaults, which
// `rowsRoundTrip` pins down as "pending", 0 and empty. The insertion time is fixed at 100 seconds
// after `baseTime` whatever the offset, so it cannot tell two rows apart; tests about order rely
// on `createdAt` and the insertion order instead. The default target 7 is the one the live-query
// test filters on.
PendingSyncCommand command(const QString& id, qint64 target = 7, int createdOffset = 0)
{
    PendingSyncCommand row;
    row.commandId = id;
    row.createdAt = baseTime.addSecs(createdOffset);
    row.targetId = target;
    row.baseVersion = 3;
    row.type = QStringLiteral("update_gameplay");
    row.payloadJson = QStringLiteral("{\"slots\":[1,2]}");
    row.insertedAt = baseTime.addSecs(100);
    return row;
}

// The time is the same for each snapshot, so two of them differ only in key and payload.
ApiSnapshot snapshot(const QString& key, const QString& payload = QStringLiteral("{}"))
{
    return ApiSnapshot{key, payload, baseTime};
}

// Keeps the order of the rows, so comparing the result with a list of names checks the sort order
// as well as the selection.
QStringList ids(const QList<PendingSyncCommand>& rows)
{
    QStringList result;
    for (const auto& row : rows) {
        result.append(row.commandId);
    }
    return result;
}

// The failure text of a task that must fail with `Exception`; nothing when it succeeded or failed
// otherwise.
template <typename Exception, typename T> std::optional<QString> failureOf(QCoro::Task<T> task)
{
    // The wanted type is caught first; in the other order the general handler would take it
    // whenever it derives from std::exception. The value of a task that succeeds is dropped, since
    // only a throw counts here.
    try {
        testsupport::await(std::move(task));
    } catch (const Exception& error) {
        return errorText(error);
    } catch (const std::exception& other) {
        // The caller sees an empty result for a wrong kind of failure, just as for success, so the
        // log line is what tells the two apart when a test fails.
        qWarning() << "unexpected failure:" << errorText(other);
        return std::nullopt;
    }
    return std::nullopt;
}

// A caller as the queue store writes one: a coroutine whose transaction body captures its data.
QCoro::Task<int> insertAllOrIgnore(AppDatabase* db, QList<PendingSyncCommand> rows)
{
    // Copies the rows into the closure, so the body does not depend on the caller's list while it
    // runs as a database job.
    const auto body = [rows](Transaction& tx) {
        int inserted = 0;
        for (const PendingSyncCommand& row : rows) {
            // With OrIgnore a key that is already stored gives false and adds 0. For c1, c2, c3
            // with c2 stored beforehand the sum is 1 + 0 + 1 = 2.
            inserted += tx.insert<PendingSyncCommandsTable>(row, InsertMode::OrIgnore) ? 1 : 0;
        }
        return inserted;
    };
    // The body is a named local, so it and its captured rows live in the coroutine frame for as
    // long as the coroutine is suspended here. The result -1 below cannot be mistaken for a count
    // of inserted rows.
    const int inserted = co_await db->transaction(body);
    // The captured rows are still intact after the job.
    co_return rows.size() == 3 && rows.last().commandId == QStringLiteral("c3") ? inserted : -1;
}

// Reads every command and notes how many rows came back, or -1 when the read failed.
QCoro::Task<> countCommands(AppDatabase* db, std::shared_ptr<int> count)
{
    // Both parameters are copied into the coroutine frame, and the shared pointer keeps the
    // counter alive however long the read takes. Catching everything turns a failure into a number
    // the test can compare, instead of an exception stored in a task that nobody awaits.
    try {
        const QList<PendingSyncCommand> rows = co_await db->select<Commands>();
        *count = int(rows.size());
    } catch (...) {
        *count = -1;
    }
}

// Lets every job issued so far finish and every resulting signal be delivered: jobs run in order,
// so once a later read is back, earlier live-query reloads are back too.
void settle(AppDatabase& db)
{
    // No test stores the key "-", so the read finds nothing; what counts is that it takes its
    // place in the queue behind the jobs issued earlier. Events are drained after it, not before,
    // because the earlier jobs may only then have posted their signals.
    testsupport::await(db.select<Snapshots>(Snapshots::cacheKey.equals(QStringLiteral("-"))));
    testsupport::drainEvents();
}

} // namespace

// Qt Test runs each private slot as a test, apart from `init`, `cleanup` and the `_data` slots,
// which fill the table of rows for the test of the same name.
class AppDatabaseTest : public QObject {
    Q_OBJECT
private:
    // Owns the folder of the running test; destroying it deletes the folder with the database
    // inside. It is set only between `init` and `cleanup`, and `path()` dereferences it unchecked,
    // so call that from within a test.
    std::unique_ptr<QTemporaryDir> m_dir;
    [[nodiscard]] QString path() const { return m_dir->filePath(QStringLiteral("emberhall.sqlite")); }

    static QList<QVariantList> tableShape(SqliteFile& file, const QString& table)
    {
        QList<QVariantList> shape;
        for (const QVariantList& column : file.rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            // name, type, not null, default, primary key
            shape.append({column[1].toString(), column[2].toString(), column[3].toInt(),
                          column[4].isNull() ? QVariant() : QVariant(column[4].toString()), column[5].toInt()});
        }
        return shape;
    }

    // Opens its own connection, and callers release the AppDatabase first. A failed check returns
    // from this helper only: the test is marked as failed, but the caller carries on with its next
    // statement.
    void verifyCurrentSchema()
    {
        SqliteFile file(path());
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 2);
        // An invalid QVariant, the same value `tableShape` puts in for a column without a default.
        const QVariant none;
        // SQLite lets a TEXT primary key hold NULL unless the column says otherwise, so the 1 in
        // third place for the key is a real requirement. Defaults are reported as SQL source text,
        // which is why 'pending' keeps its quotes and 0 is compared as a string.
        const QList<QVariantList> commands{
            {"command_id", "TEXT", 1, none, 1},
            {"created_at", "INTEGER", 1, none, 0},
            {"target_id", "INTEGER", 1, none, 0},
            {"base_version", "INTEGER", 1, none, 0},
            {"type", "TEXT", 1, none, 0},
            {"payload_json", "TEXT", 1, none, 0},
            {"status", "TEXT", 1, "'pending'", 0},
            {"attempt_count", "INTEGER", 1, "0", 0},
            {"last_attempt_at", "INTEGER", 0, none, 0},
            {"error_code", "TEXT", 0, none, 0},
            {"error_message", "TEXT", 0, none, 0},
            {"server_version", "INTEGER", 0, none, 0},
            {"inserted_at", "INTEGER", 1, none, 0},
        };
        QCOMPARE(tableShape(file, QStringLiteral("pending_sync_commands")), commands);
        const QList<QVariantList> snapshots{
            {"cache_key", "TEXT", 1, none, 1},
            {"payload_json", "TEXT", 1, none, 0},
            {"updated_at", "INTEGER", 1, none, 0},
        };
        QCOMPARE(tableShape(file, QStringLiteral("api_snapshots")), snapshots);
        // The primary keys are the only keys: no index beyond the ones SQLite makes for them.
        for (const QVariantList& index :
             file.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"))) {
            QVERIFY2(index[0].toString().startsWith(QStringLiteral("sqlite_autoindex_")),
                     qPrintable(index[0].toString()));
        }
        // SQLite lists its own helper tables here too, such as the one it makes for AUTOINCREMENT,
        // so a count of 2 also rules those out.
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")).toInt(), 2);
    }

private Q_SLOTS:
    // Called before each test and, for a test with data, before each of its rows, so no run sees a
    // file that another one wrote.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    void freshFileGetsCurrentSchema()
    {
        {
            // Reading both tables shows that they exist and are empty: a missing table would make
            // the select fail rather than return 0 rows. The block ends the database's life before
            // the file is opened a second time.
            AppDatabase db(path());
            QCOMPARE(testsupport::await(db.select<Commands>()).size(), 0);
            QCOMPARE(testsupport::await(db.select<Snapshots>()).size(), 0);
        }
        verifyCurrentSchema();
        SqliteFile file(path());
        // WAL mode is recorded in the file itself, so a new connection reports it without having
        // set it.
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // The temporary-folder setting is process-wide in SQLite, so any connection reports it.
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA temp_store_directory")).toString(),
                 QDir::toNativeSeparators(QDir::tempPath()));
    }

    void missingFolderIsCreated()
    {
        // Two levels are missing, "Documents" and "more", so creating just the last folder would
        // not be enough.
        const QString nested = m_dir->filePath(QStringLiteral("Documents/more/emberhall.sqlite"));
        AppDatabase db(nested);
        // Awaiting a write makes sure the file has been opened and used before its existence is
        // checked.
        testsupport::await(db.insert<Snapshots>(snapshot(QStringLiteral("k"))));
        QVERIFY(QFile::exists(nested));
    }

    void filesAreForTheUserOnly_data()
    {
        QTest::addColumn<bool>("leftReadable");
        QTest::addRow("new file in new folders") << false;
        QTest::addRow("files an earlier version left readable") << true;
    }
    void filesAreForTheUserOnly()
    {
        QFETCH(bool, leftReadable);
        const QString documents = m_dir->filePath(QStringLiteral("Documents"));
        const QString folder = documents + QStringLiteral("/more");
        const QString target = folder + QStringLiteral("/emberhall.sqlite");
        if (leftReadable) {
            QVERIFY(QDir().mkpath(folder));
            {
                // Builds a version 1 file, which has the commands table alone, already in WAL
                // mode. The block closes this connection, and SQLite normally removes the log at
                // that point, so the log has to be made by hand below.
                SqliteFile file(target);
                QCOMPARE(file.scalar(QStringLiteral("PRAGMA journal_mode = WAL")).toString(), QStringLiteral("wal"));
                file.exec(Commands::info().createStatement);
                file.exec(QStringLiteral("PRAGMA user_version = 1"));
            }
            // An empty log left behind by a program that stopped without closing: SQLite goes on
            // writing into it, keeping its mode.
            QFile log(target + QStringLiteral("-wal"));
            // Opening for writing is enough to create the file with zero length; nothing needs to
            // be written.
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.close();
            // The modes are set explicitly because those given at creation depend on the umask of
            // whoever runs the test.
            for (const QString& path : {folder, documents}) {
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
            }
            for (const QString& path : {target, target + QStringLiteral("-wal")}) {
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
            }
        }
        AppDatabase db(target);
        // The write ensures that the log and its index exist when their modes are read. `db` must
        // stay open through those checks, because SQLite deletes both files when the last
        // connection closes normally.
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
        // The write-ahead log and its index hold the same rows as the file while it is open.
        for (const QString& path : {target, target + QStringLiteral("-wal"), target + QStringLiteral("-shm")}) {
            // The mode is printed in base 8, so a failure reads as 644 and not as 420.
            QVERIFY2(fileMode(path) == 0600, qPrintable(QStringLiteral("%1: %2").arg(path).arg(fileMode(path), 0, 8)));
        }
        // Folders made for the file are the user's alone; folders that were there keep their mode.
        const int folderMode = leftReadable ? 0755 : 0700;
        QCOMPARE(fileMode(folder), folderMode);
        QCOMPARE(fileMode(documents), folderMode);
        // The version 1 table was built empty, so in both cases the single row is the one inserted
        // above, and the file is usable after its mode was tightened.
        QCOMPARE(testsupport::await(db.select<Commands>()).size(), 1);
    }

    void versionOneFileIsUpgradedKeepingItsCommands()
    {
        {
            SqliteFile file(path());
            file.exec(Commands::info().createStatement);
            // Leaves out status and attempt count so that the column defaults fill them in; the
            // row must come through the upgrade as "pending".
            file.exec(QStringLiteral("INSERT INTO pending_sync_commands (command_id, created_at, target_id, "
                                     "base_version, type, payload_json, inserted_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {"c-1", 1700000000, 5, 9, "rest", "{}", 1700000001});
            // The second row carries values that differ from the defaults, so an upgrade that
            // rebuilt rows from defaults would be caught.
            file.exec(QStringLiteral("INSERT INTO pending_sync_commands (command_id, created_at, target_id, "
                                     "base_version, type, payload_json, status, attempt_count, error_message, "
                                     "inserted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {"c-2", 1700000002, 6, 1, "rest", "{\"a\":1}", "conflict", 2, "late", 1700000003});
            // The version number is what marks the file as one to upgrade: it goes from 1 to 2,
            // and `verifyCurrentSchema` checks that below.
            file.exec(QStringLiteral("PRAGMA user_version = 1"));
        }
        {
            AppDatabase db(path());
            // Sorted by key, so that index 0 is surely c-1 and index 1 is c-2.
            const auto rows = testsupport::await(db.select<Commands>({}, {Commands::commandId.ascending()}));
            QCOMPARE(ids(rows), (QStringList{"c-1", "c-2"}));
            QCOMPARE(rows[0].status, QStringLiteral("pending"));
            QCOMPARE(rows[0].createdAt, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
            QCOMPARE(rows[1].status, QStringLiteral("conflict"));
            QCOMPARE(rows[1].attemptCount, qint64(2));
            QCOMPARE(rows[1].errorMessage, std::optional<QString>(QStringLiteral("late")));
            // The snapshots table was absent from the file, so a select that returns 0 rows
            // instead of failing shows that the upgrade created it.
            QCOMPARE(testsupport::await(db.select<Snapshots>()).size(), 0);
        }
        verifyCurrentSchema();
    }

    void currentVersionFileIsLeftUnchanged()
    {
        {
            AppDatabase db(path());
            testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
            testsupport::await(db.insert<Snapshots>(snapshot(QStringLiteral("k"), QStringLiteral("{\"x\":1}"))));
        }
        // Holds the SQL text of each schema entry, which would reveal a table that was altered.
        // The rows read back in the middle block cover the other danger, tables dropped and
        // created again with the same text.
        QList<QVariantList> schemaBefore;
        {
            SqliteFile file(path());
            schemaBefore = file.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        }
        {
            AppDatabase db(path());
            QCOMPARE(ids(testsupport::await(db.select<Commands>())), QStringList{"a"});
            const auto snapshots = testsupport::await(db.select<Snapshots>());
            QCOMPARE(snapshots.size(), 1);
            QCOMPARE(snapshots[0].payloadJson, QStringLiteral("{\"x\":1}"));
        }
        SqliteFile file(path());
        QCOMPARE(file.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")), schemaBefore);
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 2);
    }

    void newerVersionFileIsRefused()
    {
        {
            // Version 3 is one above the current 2. The unrelated table gives the file content of
            // its own, so it is not simply an empty database with a number.
            SqliteFile file(path());
            file.exec(QStringLiteral("CREATE TABLE future_table (id INTEGER)"));
            file.exec(QStringLiteral("PRAGMA user_version = 3"));
        }
        {
            AppDatabase db(path());
            const auto text = failureOf<DatabaseException>(db.select<Commands>());
            QVERIFY(text);
            // The message has to name the version found in the file, not merely say that opening
            // failed.
            QVERIFY2(text->contains(QStringLiteral("schema version 3")), qPrintable(*text));
        }
        // Looks at the file afterwards to show that the refusal came before any write: the version
        // is still 3 and no snapshots table was added.
        SqliteFile file(path());
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 3);
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'api_snapshots'")).toInt(),
                 0);
    }

    void rowsRoundTrip()
    {
        AppDatabase db(path());
        // The two rows cover both states of each optional field: `bare` leaves them all empty and
        // `full` sets all four.
        PendingSyncCommand bare = command(QStringLiteral("bare"));
        PendingSyncCommand full = command(QStringLiteral("full"), 8);
        full.status = QStringLiteral("rejected");
        full.attemptCount = 4;
        full.lastAttemptAt = baseTime.addSecs(60);
        full.errorCode = QStringLiteral("invalid");
        // Quotes of both kinds, a semicolon, an SQL comment mark and Cyrillic letters must all
        // come back as plain text.
        full.errorMessage = QStringLiteral("Нельзя: \"кавычки\", 'апострофы'; DROP TABLE x; --");
        full.serverVersion = 12;
        testsupport::await(db.insert<Commands>(bare));
        testsupport::await(db.insert<Commands>(full));

        const auto rows = testsupport::await(db.select<Commands>({}, {Commands::commandId.ascending()}));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], bare);
        QCOMPARE(rows[1], full);
        // Equality with `bare` alone would also hold if the struct's defaults changed, so the
        // empty fields, the status and the count are checked against fixed values too.
        QVERIFY(!rows[0].lastAttemptAt && !rows[0].errorCode && !rows[0].errorMessage && !rows[0].serverVersion);
        QCOMPARE(rows[0].status, QStringLiteral("pending"));
        QCOMPARE(rows[0].attemptCount, qint64(0));
    }

    void timesDropTheirMilliseconds_data()
    {
        QTest::addColumn<QDateTime>("written");
        QTest::addColumn<QDateTime>("expected");
        QTest::addRow("999 ms UTC") << QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 999), Qt::UTC)
                                    << QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
        QTest::addRow("1 ms UTC") << QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 1), Qt::UTC)
                                  << QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
        // 13:20:30.999 at three hours ahead of UTC is 10:20:30.999 UTC, so dropping the fraction
        // gives 10:20:30 UTC. The offset itself is not kept.
        QTest::addRow("other offset, same instant")
            << QDateTime(QDate(2024, 3, 5), QTime(13, 20, 30, 999), Qt::OffsetFromUTC, 3 * 3600)
            << QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
        // The written time is 500 ms before the epoch. Rounding towards zero would store 0 and
        // move it to 1970-01-01 00:00:00; the expected result rounds down to -1 second, 23:59:59.
        QTest::addRow("before the epoch") << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC)
                                          << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC);
    }
    void timesDropTheirMilliseconds()
    {
        QFETCH(QDateTime, written);
        QFETCH(QDateTime, expected);
        AppDatabase db(path());
        PendingSyncCommand row = command(QStringLiteral("t"));
        // Covers required and nullable time columns alike, and the snapshot below adds the other
        // table, so each path a time can take into the file is used.
        row.createdAt = written;
        row.lastAttemptAt = written;
        row.insertedAt = written;
        testsupport::await(db.insert<Commands>(row));
        testsupport::await(db.insert<Snapshots>(ApiSnapshot{QStringLiteral("k"), QStringLiteral("{}"), written}));

        const auto read = testsupport::await(db.selectOne<Commands>(Commands::commandId.equals(QStringLiteral("t"))));
        QVERIFY(read);
        // QDateTime equality compares instants, so a value in another time zone would pass the
        // first check. The time specification is therefore tested separately.
        for (const QDateTime& value : {read->createdAt, *read->lastAttemptAt, read->insertedAt}) {
            QCOMPARE(value, expected);
            QCOMPARE(value.time().msec(), 0);
            QCOMPARE(value.timeSpec(), Qt::UTC);
        }
        const auto snap = testsupport::await(db.selectOne<Snapshots>(Snapshots::cacheKey.equals(QStringLiteral("k"))));
        QCOMPARE(snap->updatedAt, expected);
        // The raw read below uses a connection of its own, so the database is closed first. It
        // shows that the column holds whole seconds since the epoch.
        db.close();
        SqliteFile file(path());
        QCOMPARE(file.scalar(QStringLiteral("SELECT created_at FROM pending_sync_commands")).toLongLong(),
                 expected.toSecsSinceEpoch());
    }

    void insertModes()
    {
        AppDatabase db(path());
        // Both rows have the key "a" but differ in target, status and server version, so the row
        // found after each step tells which of them won.
        PendingSyncCommand first = command(QStringLiteral("a"));
        PendingSyncCommand second = command(QStringLiteral("a"), 99);
        second.status = QStringLiteral("conflict");
        second.serverVersion = 4;
        QVERIFY(testsupport::await(db.insert<Commands>(first)));

        // The default mode reports a duplicate key as a failure and leaves the stored row as it
        // was.
        const auto duplicate = failureOf<DatabaseException>(db.insert<Commands>(second));
        QVERIFY(duplicate);
        QVERIFY2(duplicate->contains(QStringLiteral("UNIQUE")), qPrintable(*duplicate));
        QCOMPARE(testsupport::await(db.select<Commands>()), QList<PendingSyncCommand>{first});

        // OrIgnore answers false instead of failing, and the first row stays.
        QVERIFY(!testsupport::await(db.insert<Commands>(second, InsertMode::OrIgnore)));
        QCOMPARE(testsupport::await(db.select<Commands>()), QList<PendingSyncCommand>{first});

        // OrUpdate answers true and replaces the contents of the stored row; the comparison is
        // with the whole of `second`, so a column left at its old value would show.
        QVERIFY(testsupport::await(db.insert<Commands>(second, InsertMode::OrUpdate)));
        QCOMPARE(testsupport::await(db.select<Commands>()), QList<PendingSyncCommand>{second});

        // With a key that is not stored yet, OrUpdate acts as a plain insert.
        QVERIFY(testsupport::await(db.insert<Commands>(command(QStringLiteral("b")), InsertMode::OrUpdate)));
        QCOMPARE(testsupport::await(db.select<Commands>()).size(), 2);

        // A NOT NULL column without a value is refused, not stored as a default.
        PendingSyncCommand noTime = command(QStringLiteral("c"));
        // A default-constructed QDateTime is invalid and so carries no time to store.
        noTime.createdAt = QDateTime();
        QVERIFY(failureOf<DatabaseException>(db.insert<Commands>(noTime)));
    }

    void selectFiltersAndOrders()
    {
        AppDatabase db(path());
        // Inserted out of creation order; "d" and "b" share a creation time, so insertion decides.
        testsupport::await(db.insert<Commands>(command(QStringLiteral("d"), 1, 5)));
        testsupport::await(db.insert<Commands>(command(QStringLiteral("b"), 2, 5)));
        testsupport::await(db.insert<Commands>(command(QStringLiteral("c"), 1, 1)));
        // Inserted last but created first, so insertion order and creation order disagree. The
        // offsets are 5 for d, 5 for b, 1 for c and 0 for a, which sorts to a, c, d, b.
        PendingSyncCommand rejected = command(QStringLiteral("a"), 3, 0);
        rejected.status = QStringLiteral("rejected");
        testsupport::await(db.insert<Commands>(rejected));

        // The second key settles equal creation times. Here d comes before b because it was
        // inserted first; sorting ties by id would give b before d.
        const QList<SqlOrder> byCreation{Commands::createdAt.ascending(), Commands::insertionOrder.ascending()};
        QCOMPARE(ids(testsupport::await(db.select<Commands>({}, byCreation))), (QStringList{"a", "c", "d", "b"}));
        QCOMPARE(ids(testsupport::await(
                     db.select<Commands>(Commands::status.equals(QStringLiteral("pending")), byCreation))),
                 (QStringList{"c", "d", "b"}));
        QCOMPARE(ids(testsupport::await(db.select<Commands>(
                     Commands::status.equals(QStringLiteral("pending")) && Commands::targetId.equals(1), byCreation))),
                 (QStringList{"c", "d"}));
        QCOMPARE(ids(testsupport::await(
                     db.select<Commands>(Commands::targetId.equals(3) || Commands::targetId.equals(2), byCreation))),
                 (QStringList{"a", "b"}));
        QCOMPARE(ids(testsupport::await(db.select<Commands>(!Commands::targetId.equals(1), byCreation))),
                 (QStringList{"a", "b"}));
        // A listed value that no row has, "zz", is simply without effect.
        QCOMPARE(ids(testsupport::await(db.select<Commands>(Commands::commandId.isIn({"b", "c", "zz"}),
                                                            {Commands::commandId.descending()}))),
                 (QStringList{"c", "b"}));
        // An empty list must match no row; treating it as no condition would return all four.
        QCOMPARE(testsupport::await(db.select<Commands>(Commands::commandId.isIn({}))).size(), 0);
        // No row has an error code, so all four match, and the limit of 2 takes the first two
        // after sorting, not two arbitrary ones.
        QCOMPARE(ids(testsupport::await(db.select<Commands>(Commands::errorCode.isNull(), byCreation, 2))),
                 (QStringList{"a", "c"}));
        // A value is never SQL: a quote in it is just a character.
        QCOMPARE(
            testsupport::await(db.select<Commands>(Commands::commandId.equals(QStringLiteral("a' OR '1'='1")))).size(),
            0);
    }

    void selectOneGivesOneRowOrNothing()
    {
        AppDatabase db(path());
        // Both rows share target 1, which sets up the ambiguous lookup at the end.
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"), 1)));
        testsupport::await(db.insert<Commands>(command(QStringLiteral("b"), 1)));
        const auto found = testsupport::await(db.selectOne<Commands>(Commands::commandId.equals(QStringLiteral("b"))));
        QVERIFY(found);
        QCOMPARE(found->commandId, QStringLiteral("b"));
        QVERIFY(!testsupport::await(db.selectOne<Commands>(Commands::commandId.equals(QStringLiteral("x")))));
        // Two matches are an error of their own kind, not a reason to pick one, so callers of
        // `selectOne` need a condition that identifies a single row.
        QVERIFY(failureOf<StateFailure>(db.selectOne<Commands>(Commands::targetId.equals(1))));
    }

    void updateChangesChosenColumnsOfMatchingRows()
    {
        AppDatabase db(path());
        PendingSyncCommand a = command(QStringLiteral("a"), 1);
        a.errorMessage = QStringLiteral("old");
        PendingSyncCommand b = command(QStringLiteral("b"), 2);
        testsupport::await(db.insert<Commands>(a));
        testsupport::await(db.insert<Commands>(b));

        // Has 250 ms on purpose: a time set by an update must lose its fraction just as an
        // inserted one does, hence the `addMSecs(-250)` in the check.
        const QDateTime attempt(QDate(2024, 4, 1), QTime(8, 0, 0, 250), Qt::UTC);
        // Four kinds of change in one statement: an increment by the default step of 1, a time, an
        // empty optional that clears the column to NULL, and a plain value. The result is the
        // number of rows changed.
        const int changed = testsupport::await(db.update<Commands>(
            {Commands::attemptCount.increment(), Commands::lastAttemptAt.set(attempt),
             Commands::errorMessage.set(std::optional<QString>()), Commands::status.set(QStringLiteral("conflict"))},
            Commands::targetId.equals(1)));
        QCOMPARE(changed, 1);
        const auto rows = testsupport::await(db.select<Commands>({}, {Commands::commandId.ascending()}));
        QCOMPARE(rows[0].attemptCount, qint64(1));
        QCOMPARE(rows[0].lastAttemptAt, std::optional<QDateTime>(attempt.addMSecs(-250)));
        QVERIFY(!rows[0].errorMessage);
        QCOMPARE(rows[0].status, QStringLiteral("conflict"));
        // A column not named in the update keeps its value, and the row that did not match is
        // compared as a whole just below.
        QCOMPARE(rows[0].payloadJson, a.payloadJson);
        QCOMPARE(rows[1], b);

        // An empty condition means all rows. The counts go from 1 to 3 for a and from 0 to 2 for
        // b.
        QCOMPARE(testsupport::await(db.update<Commands>({Commands::attemptCount.increment(2)}, {})), 2);
        const auto after = testsupport::await(db.select<Commands>({}, {Commands::commandId.ascending()}));
        QCOMPARE(after[0].attemptCount, qint64(3));
        QCOMPARE(after[1].attemptCount, qint64(2));
        // Matching no row is a normal outcome with the result 0, not a failure.
        QCOMPARE(testsupport::await(db.update<Commands>({Commands::errorCode.setNull()},
                                                        Commands::commandId.equals(QStringLiteral("x")))),
                 0);
        // An update without any change to make is refused as a bad argument.
        QVERIFY(failureOf<ArgumentFailure>(db.update<Commands>({}, {})));
    }

    void removeDeletesMatchingRows()
    {
        AppDatabase db(path());
        for (const char* id : {"a", "b", "c"}) {
            testsupport::await(db.insert<Commands>(command(QString::fromLatin1(id))));
        }
        // The result counts the rows deleted, so the second removal of "a" gives 0 and the one
        // with an empty condition, which covers the whole table, gives 1 for the remaining b.
        QCOMPARE(testsupport::await(db.remove<Commands>(Commands::commandId.isIn({"a", "c"}))), 2);
        QCOMPARE(ids(testsupport::await(db.select<Commands>())), QStringList{"b"});
        QCOMPARE(testsupport::await(db.remove<Commands>(Commands::commandId.equals(QStringLiteral("a")))), 0);
        QCOMPARE(testsupport::await(db.remove<Commands>({})), 1);
        QCOMPARE(testsupport::await(db.select<Commands>()).size(), 0);
    }

    void jobsRunInIssueOrder()
    {
        AppDatabase db(path());
        // Issued without waiting in between: each job sees exactly the ones issued before it.
        std::vector<QCoro::Task<bool>> inserts;
        // Ids are padded to two digits, c00 to c39, and the tasks are kept in the vector so that
        // their results can be checked after everything has been issued.
        for (int i = 0; i < 40; ++i) {
            inserts.push_back(db.insert<Commands>(command(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')))));
        }
        // Removal, read and last insert are issued back to back. The read must miss c05, removed
        // just before it, and must not show "late", which was issued just after it although
        // nothing had been awaited by then.
        auto removal = db.remove<Commands>(Commands::commandId.equals(QStringLiteral("c05")));
        auto read = db.select<Commands>({}, {Commands::insertionOrder.ascending()});
        auto late = db.insert<Commands>(command(QStringLiteral("late")));
        // The order of waiting plays no part in the outcome; the order of the calls above has
        // already fixed it.
        for (auto& task : inserts) {
            QVERIFY(testsupport::await(std::move(task)));
        }
        QCOMPARE(testsupport::await(std::move(removal)), 1);
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            if (i != 5) {
                expected.append(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')));
            }
        }
        QCOMPARE(ids(testsupport::await(std::move(read))), expected);
        QVERIFY(testsupport::await(std::move(late)));
    }

    void transactionCommitsAllStatements()
    {
        AppDatabase db(path());
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
        // Runs as one job with statements on both tables. Inside it, b has been added as pending
        // and a has become rejected, so the final select finds 1 row, and that number travels out
        // as the result of the task.
        const auto body = [](Transaction& tx) {
            tx.insert<Commands>(command(QStringLiteral("b")));
            tx.insert<Snapshots>(snapshot(QStringLiteral("k")));
            tx.update<Commands>({Commands::status.set(QStringLiteral("rejected"))},
                                Commands::commandId.equals(QStringLiteral("a")));
            return int(tx.select<Commands>(Commands::status.equals(QStringLiteral("pending"))).size());
        };
        const int seen = testsupport::await(db.transaction(body));
        QCOMPARE(seen, 1);
        QCOMPARE(testsupport::await(db.select<Commands>()).size(), 2);
        QCOMPARE(testsupport::await(db.select<Snapshots>()).size(), 1);
        // A body without a result.
        const auto clear = [](Transaction& tx) { tx.remove<Snapshots>({}); };
        testsupport::await(db.transaction(clear));
        QCOMPARE(testsupport::await(db.select<Snapshots>()).size(), 0);
    }

    void transactionFromACoroutineKeepsItsCapturedData()
    {
        AppDatabase db(path());
        const QList<PendingSyncCommand> rows{command(QStringLiteral("c1")), command(QStringLiteral("c2")),
                                             command(QStringLiteral("c3"))};
        // Stores c2 beforehand so that the ignored duplicate falls in the middle of the list,
        // leaving 2 inserts out of 3.
        testsupport::await(db.insert<Commands>(rows[1]));
        QCOMPARE(testsupport::await(insertAllOrIgnore(&db, rows)), 2);
        // The caller's list must be untouched by the copies that the coroutine and its body made.
        QCOMPARE(rows.first().commandId, QStringLiteral("c1"));
        QCOMPARE(testsupport::await(db.select<Commands>()).size(), 3);
    }

    void failedTransactionLeavesBothTables_data()
    {
        // The two rows separate a failure raised by SQLite from an exception thrown by the body's
        // own code; both have to roll back.
        QTest::addColumn<bool>("statementFails");
        QTest::addRow("a statement fails") << true;
        QTest::addRow("the body throws") << false;
    }
    void failedTransactionLeavesBothTables()
    {
        QFETCH(bool, statementFails);
        AppDatabase db(path());
        const PendingSyncCommand kept = command(QStringLiteral("keep"));
        const ApiSnapshot cached = snapshot(QStringLiteral("k"), QStringLiteral("{\"v\":1}"));
        testsupport::await(db.insert<Commands>(kept));
        testsupport::await(db.insert<Snapshots>(cached));

        // Changes both tables before it fails, with a removal, an insert and an update of all
        // rows, so whichever statement survived the rollback would show up in the comparisons
        // below.
        const auto body = [statementFails](Transaction& tx) {
            tx.remove<Snapshots>({});
            tx.insert<Commands>(command(QStringLiteral("new")));
            tx.update<Commands>({Commands::status.set(QStringLiteral("rejected"))}, {});
            if (statementFails) {
                tx.insert<Commands>(command(QStringLiteral("keep"))); // duplicate key
            } else {
                throw GeneralFailure(QStringLiteral("body gave up"));
            }
        };
        auto work = db.transaction(body);
        if (statementFails) {
            QVERIFY(failureOf<DatabaseException>(std::move(work)));
        } else {
            // An exception from the body reaches the awaiting side with its own type and text and
            // is not wrapped in a DatabaseException.
            QCOMPARE(failureOf<GeneralFailure>(std::move(work)), std::optional<QString>("Exception: body gave up"));
        }
        // Whole rows are compared: `kept` had been set to rejected inside the transaction and must
        // be pending again.
        QCOMPARE(testsupport::await(db.select<Commands>()), QList<PendingSyncCommand>{kept});
        QCOMPARE(testsupport::await(db.select<Snapshots>()), QList<ApiSnapshot>{cached});
        // The connection is usable afterwards: no transaction was left open.
        const auto insertOne = [](Transaction& tx) { tx.insert<Commands>(command(QStringLiteral("x"))); };
        testsupport::await(db.transaction(insertOne));
        QCOMPARE(testsupport::await(db.select<Commands>()).size(), 2);
    }

    void liveQueryFollowsWritesOfItsTable()
    {
        AppDatabase db(path());
        // The condition matches the default target of `command`, so the rows written below all
        // belong to this query.
        auto query = db.watch<Commands>(Commands::targetId.equals(7), {Commands::insertionOrder.ascending()});
        QSignalSpy spy(query.get(), &StateNotifier::changed);
        QList<QThread*> threads;
        connect(query.get(), &StateNotifier::changed, this, [&threads] { threads.append(QThread::currentThread()); });
        // The first load arrives through the event loop, which QTRY keeps running while it waits.
        // Until then the query has no data, which is different from having an empty list.
        QTRY_VERIFY(query->state().hasData());
        QVERIFY(query->rows().isEmpty());
        // Taken once the first load is in, so the checks below count only signals caused by
        // writes, however many the loading itself produced.
        int emitted = spy.count();

        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
        // Exactly one more signal per awaited write. Each write is awaited and its signal seen
        // before the next is issued, so two reloads cannot overlap and blur the count.
        QTRY_COMPARE(spy.count(), emitted + 1);
        QCOMPARE(ids(query->rows()), QStringList{"a"});

        testsupport::await(db.insert<Commands>(command(QStringLiteral("b"))));
        QTRY_COMPARE(spy.count(), emitted + 2);
        QCOMPARE(ids(query->rows()), (QStringList{"a", "b"}));

        testsupport::await(db.update<Commands>({Commands::status.set(QStringLiteral("conflict"))},
                                               Commands::commandId.equals(QStringLiteral("a"))));
        QTRY_COMPARE(spy.count(), emitted + 3);
        QCOMPARE(query->rows()[0].status, QStringLiteral("conflict"));

        testsupport::await(db.remove<Commands>(Commands::commandId.equals(QStringLiteral("a"))));
        QTRY_COMPARE(spy.count(), emitted + 4);
        QCOMPARE(ids(query->rows()), QStringList{"b"});

        // One announcement per transaction, after its commit.
        const auto replace = [](Transaction& tx) {
            tx.insert<Commands>(command(QStringLiteral("c")));
            tx.insert<Commands>(command(QStringLiteral("d")));
            tx.remove<Commands>(Commands::commandId.equals(QStringLiteral("b")));
        };
        // Three statements must still raise the count by only 1, and the rows seen then are the
        // final ones, c and d, never a state in between.
        testsupport::await(db.transaction(replace));
        QTRY_COMPARE(spy.count(), emitted + 5);
        QCOMPARE(ids(query->rows()), (QStringList{"c", "d"}));

        // Clearing goes through the same announcements as an ordinary write, so open queries turn
        // empty by themselves.
        testsupport::await(db.clearPrivateData());
        QTRY_COMPARE(spy.count(), emitted + 6);
        QVERIFY(query->rows().isEmpty());

        // QTRY_COMPARE passes as soon as the number is reached, so a surplus signal arriving later
        // would slip by. Settling first and comparing again catches it.
        settle(db);
        QCOMPARE(spy.count(), emitted + 6);
        for (QThread* thread : threads) {
            QCOMPARE(thread, QCoreApplication::instance()->thread());
        }
    }

    void liveQueryIgnoresOtherTablesAndWritesThatChangeNothing()
    {
        AppDatabase db(path());
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
        auto snapshots = db.watch<Snapshots>();
        auto commands = db.watch<Commands>();
        QSignalSpy snapshotSpy(snapshots.get(), &StateNotifier::changed);
        QSignalSpy commandSpy(commands.get(), &StateNotifier::changed);
        QTRY_VERIFY(snapshots->state().hasData() && commands->state().hasData());
        // Lets both first loads finish completely before the baselines are taken; a straggling
        // signal would otherwise be put down to the writes that follow.
        settle(db);
        const int snapshotCount = snapshotSpy.count();
        const int commandCount = commandSpy.count();

        testsupport::await(db.insert<Commands>(command(QStringLiteral("b"))));
        testsupport::await(db.update<Commands>({Commands::attemptCount.increment()}, {}));
        testsupport::await(db.remove<Commands>(Commands::commandId.equals(QStringLiteral("b"))));
        // An insert, an update and a removal give three signals on the commands query, while the
        // snapshots query must stay at its baseline.
        QTRY_COMPARE(commandSpy.count(), commandCount + 3);
        settle(db);
        QCOMPARE(snapshotSpy.count(), snapshotCount);
        QCOMPARE(commandSpy.count(), commandCount + 3);

        // Writes that matched nothing, and a failed transaction, wake nobody.
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a")), InsertMode::OrIgnore));
        testsupport::await(db.update<Commands>({Commands::attemptCount.increment()}, Commands::targetId.equals(-1)));
        testsupport::await(db.remove<Snapshots>(Snapshots::cacheKey.equals(QStringLiteral("none"))));
        // The snapshot insert succeeds on its own, and then the duplicate key "a" fails the
        // transaction. An announcement made per statement instead of after the commit would
        // wrongly wake the snapshots query here.
        const auto failing = [](Transaction& tx) {
            tx.insert<Snapshots>(snapshot(QStringLiteral("s")));
            tx.insert<Commands>(command(QStringLiteral("a")));
        };
        QVERIFY(failureOf<DatabaseException>(db.transaction(failing)));
        settle(db);
        QCOMPARE(snapshotSpy.count(), snapshotCount);
        QCOMPARE(commandSpy.count(), commandCount + 3);

        // The key "s" can be inserted in the default mode only because the failed transaction was
        // undone. The signal also shows that the query is still listening and had not merely gone
        // silent.
        testsupport::await(db.insert<Snapshots>(snapshot(QStringLiteral("s"))));
        QTRY_COMPARE(snapshotSpy.count(), snapshotCount + 1);
        QCOMPARE(snapshots->rows().size(), 1);
        settle(db);
        QCOMPARE(commandSpy.count(), commandCount + 3);
    }

    void liveQueryReleasedWhileLoadingIsHarmless()
    {
        AppDatabase db(path());
        {
            // The query is released at the closing brace, before the event loop has had a turn, so
            // the result of its first read comes back with nobody to receive it.
            auto query = db.watch<Commands>();
        }
        // A write to the same table followed by settling gives any leftover reload or announcement
        // the chance to reach the released query.
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
        settle(db);
        QCOMPARE(testsupport::await(db.select<Commands>()).size(), 1);
    }

    void clearPrivateDataEmptiesBothTables()
    {
        AppDatabase db(path());
        // Clearing when there is nothing to delete must succeed as well.
        testsupport::await(db.clearPrivateData()); // empty tables
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
        testsupport::await(db.insert<Snapshots>(snapshot(QStringLiteral("k"))));
        testsupport::await(db.clearPrivateData());
        QCOMPARE(testsupport::await(db.select<Commands>()).size(), 0);
        QCOMPARE(testsupport::await(db.select<Snapshots>()).size(), 0);
        // Closed first because the schema check opens the file itself. Clearing removes rows, not
        // tables, so the schema and its version must be unchanged.
        db.close();
        verifyCurrentSchema();
    }

    void unopenableFileFailsOperations_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addRow("directory in place of the file") << "directory";
        QTest::addRow("file in place of the folder") << "blocked folder";
        QTest::addRow("folder without write permission") << "read-only folder";
        // Refused to everyone, root included: the kernel's process file system takes no files.
        QTest::addRow("folder the system refuses") << "system folder";
    }
    void unopenableFileFailsOperations()
    {
        QFETCH(QString, situation);
        QString target = path();
        if (situation == QLatin1String("directory")) {
            // Creates a folder at the very path where the database file should be.
            QVERIFY(QDir().mkpath(target));
        } else if (situation == QLatin1String("blocked folder")) {
            // An ordinary file named "Documents" takes the place of the folder, so the folder
            // cannot be created.
            QFile blocker(m_dir->filePath(QStringLiteral("Documents")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            target = m_dir->filePath(QStringLiteral("Documents/emberhall.sqlite"));
        } else if (situation == QLatin1String("system folder")) {
            target = QStringLiteral("/proc/emberhall-test/emberhall.sqlite");
        } else {
            // Root bypasses permission bits, so the open would succeed and the expected failure
            // would not occur.
            if (::geteuid() == 0) {
                QSKIP("Permissions do not stop root.");
            }
            const QString folder = m_dir->filePath(QStringLiteral("locked"));
            QVERIFY(QDir().mkpath(folder));
            // Read and execute without write: the folder can be entered, but no file can be
            // created in it.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            target = folder + QStringLiteral("/emberhall.sqlite");
        }
        // Constructing the database on a bad path does not throw; the failure reaches the caller
        // through the task of the first operation.
        AppDatabase db(target);
        const auto text = failureOf<DatabaseException>(db.select<Commands>());
        QVERIFY(text);
        QVERIFY2(text->startsWith(QStringLiteral("DatabaseException: Cannot open the database ")), qPrintable(*text));
        QVERIFY2(text->contains(QDir::toNativeSeparators(target)), qPrintable(*text));
        // Every later operation fails the same way; nothing is left half open.
        QVERIFY(failureOf<DatabaseException>(db.insert<Commands>(command(QStringLiteral("a")))));
        QVERIFY(failureOf<DatabaseException>(db.clearPrivateData()));
        // Deleting entries of a folder needs write permission on it, so the permission is returned
        // before the temporary folder is removed.
        if (situation == QLatin1String("read-only folder")) {
            QFile::setPermissions(m_dir->filePath(QStringLiteral("locked")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // Closing waits for the jobs issued before, and whoever awaits them goes on there and then,
    // not on an event-loop turn that may never come (the program's end, a test's end).
    void closingEndsTheWaitOfJobsIssuedBefore()
    {
        AppDatabase db(path());
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
        // The value -2 means not finished yet, which differs both from -1 for a failed read and
        // from any row count.
        auto first = std::make_shared<int>(-2);
        auto second = std::make_shared<int>(-2);
        // The tasks are held but not awaited, so no event loop runs on their behalf before
        // `close()`.
        [[maybe_unused]] QCoro::Task<> firstRead = countCommands(&db, first);
        [[maybe_unused]] QCoro::Task<> secondRead = countCommands(&db, second);
        // Both coroutines are still suspended: their reads may have finished, but nothing has let
        // them continue.
        QCOMPARE(*first, -2);
        // Must resume both coroutines before it returns. The checks follow directly, with no
        // event-loop turn in between that could do it instead.
        db.close();
        QCOMPARE(*first, 1);
        QCOMPARE(*second, 1);
    }

    void closedDatabaseRefusesWork()
    {
        AppDatabase db(path());
        testsupport::await(db.insert<Commands>(command(QStringLiteral("a"))));
        db.close();
        // Closing a second time has no effect and raises nothing.
        db.close();
        // Work on a closed database fails with StateFailure, so callers can tell misuse from an
        // SQLite error, which comes as DatabaseException.
        QCOMPARE(failureOf<StateFailure>(db.select<Commands>()),
                 std::optional<QString>("Bad state: The database is closed."));
        // What was committed before closing is in the file.
        SqliteFile file(path());
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM pending_sync_commands")).toInt(), 1);
    }
};

// Supplies a main function with a QCoreApplication but no GUI, which gives the awaits and queued
// signals their event loop without needing a display. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(AppDatabaseTest)
#include "app_database_test.moc"
