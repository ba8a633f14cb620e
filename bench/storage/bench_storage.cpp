// Times 10,000 inserts of queue rows, each its own statement, and 10,000 reads of one row by key,
// once through AppDatabase and once through the SQLite C API with the same schema and pragmas,
// and prints both per operation and their ratio.
//
// AppDatabase is measured two ways: each operation awaited before the next is issued (the
// latency a caller sees, including the hop to the worker and back), and all operations issued
// first and then awaited (throughput, the worker never waits for the UI thread). The layer's
// target applies to the second: at most twice the C API's time per operation.
//
// The calling thread runs a plain event loop while it waits, as the program's UI thread does: it
// sleeps until a result arrives. (The tests' await helper polls instead, which would take a core
// from the worker and count as CPU time of the layer.)

#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Sizes every phase: makeRows builds this many rows and readOrder lists each of their keys once,
// so inserts and reads divide by the same count.
constexpr int operationCount = 10000;
constexpr int rounds = 3;

using Commands = PendingSyncCommandsTable;

// Each row gets its own command id, because the reads look rows up by that id and later count the
// hits. Fields not set here keep the defaults of PendingSyncCommand.
QList<PendingSyncCommand> makeRows()
{
    QList<PendingSyncCommand> rows;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < operationCount; ++i) {
        PendingSyncCommand row;
        // The counter is padded with zeros to 12 digits, so row 42 ends in 000000000042 and all
        // ids have the same length.
        row.commandId = QStringLiteral("3f0c1a52-7d4e-4b8a-9c1e-%1").arg(i, 12, 10, QLatin1Char('0'));
        row.createdAt = start.addSecs(i);
        // Targets cycle through 1 to 50 and the version goes up after each full cycle: row 120
        // gets target 21 and version 2. Targets must stay above zero, since runDirect counts a
        // read row only then.
        row.targetId = 1 + i % 50;
        row.baseVersion = i / 50;
        row.type = QStringLiteral("update_gameplay");
        row.payloadJson = QStringLiteral("{\"spell_slots\":{\"1\":2,\"2\":1},\"death_saves\":{\"success\":0}}");
        row.insertedAt = start.addSecs(i);
        rows.append(row);
    }
    return rows;
}

// The same keys in a shuffled order, shared by both runs.
QStringList readOrder(const QList<PendingSyncCommand>& rows)
{
    QStringList keys;
    for (const auto& row : rows) {
        keys.append(row.commandId);
    }
    // The fixed seed makes the shuffle repeatable, so a second start of the bench reads in the
    // same order as the first.
    QRandomGenerator random(42);
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

// Three codes count as success because the callers differ: exec and prepare answer SQLITE_OK,
// while a finished insert step answers SQLITE_DONE. The message belongs to the connection's latest
// call, so check has to come directly after the call it judges.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call. That is needed here, because the
// UTF-8 buffer is destroyed on return, before the statement is stepped.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// An empty value must be bound as NULL explicitly: sqlite3_reset keeps old bindings, so skipping
// the call would store the previous row's value again.
template <typename T> void bindOptional(sqlite3_stmt* statement, int index, const std::optional<T>& value, auto bind)
{
    if (value) {
        bind(statement, index, *value);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

// Columns count from 0, whereas bind positions count from 1. The text is copied into the QString
// because SQLite's pointer is valid only until the statement is stepped or reset.
QString columnText(sqlite3_stmt* statement, int index)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)),
                             sqlite3_column_bytes(statement, index));
}

// Wall-clock and process CPU time (all threads) of one phase, per operation, in microseconds.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

struct Timing {
    Cost insert;
    Cost read;
};

// Measures one phase: wall-clock time and the CPU time of the whole process (both threads for
// the layer), divided by the number of operations.
class PhaseClock {
public:
    PhaseClock() { restart(); }
    // Sets both starting points anew, so work done between reading one phase's cost and this call
    // is charged to neither phase.
    void restart()
    {
        m_wall.start();
        m_cpu = cpuNanos();
    }
    // Nanoseconds are turned into microseconds and then shared out: 50 ms over 10,000 operations
    // is 50,000,000 / 1000 / 10,000 = 5 µs. The count must not be zero. Reading does not stop the
    // clock.
    [[nodiscard]] Cost perOperation(qsizetype count) const
    {
        return Cost{double(m_wall.nsecsElapsed()) / 1000.0 / double(count),
                    double(cpuNanos() - m_cpu) / 1000.0 / double(count)};
    }

private:
    // The process clock adds up the time of all threads, so the CPU figure can be higher than the
    // wall figure when two threads work at once.
    static qint64 cpuNanos()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
};

// Takes the smaller of each figure on its own, so the two may come from different rounds: {5.0,
// 6.0} and {5.5, 4.0} give {5.0, 4.0}.
Cost best(const Cost& a, const Cost& b)
{
    return Cost{std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)};
}

Timing best(const Timing& a, const Timing& b)
{
    return Timing{best(a.insert, b.insert), best(a.read, b.read)};
}

// `inOneTransaction`: every statement of a phase inside one BEGIN ... COMMIT, as a transaction
// job of AppDatabase runs them.
Timing runDirect(const QString& path, const QList<PendingSyncCommand>& rows, const QStringList& keys,
                 bool inOneTransaction)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    // With WAL and synchronous NORMAL a commit does not wait for a disk sync each time, which
    // keeps the one-statement transactions from measuring mainly the disk.
    for (const char* pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA busy_timeout = 5000"}) {
        check(sqlite3_exec(db, pragma, nullptr, nullptr, nullptr), db, pragma);
    }
    // The table is created from the layer's own statement, so both sides write to the same schema.
    check(sqlite3_exec(db, Commands::info().createStatement.toUtf8().constData(), nullptr, nullptr, nullptr), db,
          "create");

    sqlite3_stmt* insert = nullptr;
    // The 13 placeholders are filled by position in the loop below, so the column list and the
    // bind calls must change together. The statement is compiled once, before the clock starts,
    // and reused for every row.
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO pending_sync_commands (command_id, created_at, target_id, base_version, "
                             "type, payload_json, status, attempt_count, last_attempt_at, error_code, error_message, "
                             "server_version, inserted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare insert");
    const auto bindTextAt = [](sqlite3_stmt* s, int i, const QString& v) { bindText(s, i, v); };
    const auto bindInt = [](sqlite3_stmt* s, int i, qint64 v) { sqlite3_bind_int64(s, i, v); };
    // Times are stored as whole seconds since the epoch; the read loop turns them back with
    // fromSecsSinceEpoch in UTC.
    const auto bindTime = [](sqlite3_stmt* s, int i, const QDateTime& v) {
        sqlite3_bind_int64(s, i, v.toSecsSinceEpoch());
    };

    PhaseClock clock;
    // Without this explicit transaction SQLite commits after every insert. With it, all rows share
    // one commit.
    if (inOneTransaction) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    }
    for (const PendingSyncCommand& row : rows) {
        bindText(insert, 1, row.commandId);
        bindTime(insert, 2, row.createdAt);
        sqlite3_bind_int64(insert, 3, row.targetId);
        sqlite3_bind_int64(insert, 4, row.baseVersion);
        bindText(insert, 5, row.type);
        bindText(insert, 6, row.payloadJson);
        bindText(insert, 7, row.status);
        sqlite3_bind_int64(insert, 8, row.attemptCount);
        bindOptional(insert, 9, row.lastAttemptAt, bindTime);
        bindOptional(insert, 10, row.errorCode, bindTextAt);
        bindOptional(insert, 11, row.errorMessage, bindTextAt);
        bindOptional(insert, 12, row.serverVersion, bindInt);
        bindTime(insert, 13, row.insertedAt);
        check(sqlite3_step(insert), db, "insert");
        // A stepped statement must be reset before its parameters can be bound again for the next
        // row.
        sqlite3_reset(insert);
    }
    // The commit is issued before the cost is read, so its time counts as part of the insert
    // phase.
    if (inOneTransaction) {
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    }
    Timing timing;
    timing.insert = clock.perOperation(rows.size());
    sqlite3_finalize(insert);

    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT command_id, created_at, target_id, base_version, type, payload_json, status, "
                             "attempt_count, last_attempt_at, error_code, error_message, server_version, inserted_at "
                             "FROM pending_sync_commands WHERE command_id = ?",
                             -1, &select, nullptr),
          db, "prepare select");
    qint64 found = 0;
    // Restarted only after the select has been prepared, which keeps finalizing the insert and
    // compiling the select out of the read figure.
    clock.restart();
    if (inOneTransaction) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    }
    for (const QString& key : keys) {
        bindText(select, 1, key);
        // The same result as the layer's: the row as a PendingSyncCommand.
        if (sqlite3_step(select) == SQLITE_ROW) {
            PendingSyncCommand row;
            row.commandId = columnText(select, 0);
            row.createdAt = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(select, 1), Qt::UTC);
            row.targetId = sqlite3_column_int64(select, 2);
            row.baseVersion = sqlite3_column_int64(select, 3);
            row.type = columnText(select, 4);
            row.payloadJson = columnText(select, 5);
            row.status = columnText(select, 6);
            row.attemptCount = sqlite3_column_int64(select, 7);
            // NULL has to be tested first: sqlite3_column_int64 returns 0 for it, which would turn
            // an absent time into 1 January 1970. The type is asked before the value is read,
            // since a conversion can make it undefined.
            if (sqlite3_column_type(select, 8) != SQLITE_NULL) {
                row.lastAttemptAt = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(select, 8), Qt::UTC);
            }
            if (sqlite3_column_type(select, 9) != SQLITE_NULL) {
                row.errorCode = columnText(select, 9);
            }
            if (sqlite3_column_type(select, 10) != SQLITE_NULL) {
                row.errorMessage = columnText(select, 10);
            }
            if (sqlite3_column_type(select, 11) != SQLITE_NULL) {
                row.serverVersion = sqlite3_column_int64(select, 11);
            }
            row.insertedAt = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(select, 12), Qt::UTC);
            // Using a field of the decoded row ties the count to the decoding, and the total is
            // compared with the number of keys at the end.
            found += row.targetId > 0 ? 1 : 0;
        }
        sqlite3_reset(select);
    }
    if (inOneTransaction) {
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    }
    timing.read = clock.perOperation(keys.size());
    sqlite3_finalize(select);
    // Both statements are finalized by now; sqlite3_close refuses to close a connection that still
    // has open ones. Closing lies outside the timed phases.
    sqlite3_close(db);
    // Every key was inserted once, so a lower count means that some reads found nothing and the
    // read time would not be comparable.
    if (found != keys.size()) {
        throw std::runtime_error("direct reads missed rows");
    }
    return timing;
}

QCoro::Task<> openFirst(AppDatabase* db)
{
    co_await db->select<Commands>({}, {}, 1);
}

// The list is taken by value, so the coroutine owns its copy across suspensions. The database is
// only pointed to and must outlive the task.
QCoro::Task<> insertEach(AppDatabase* db, QList<PendingSyncCommand> rows)
{
    for (const PendingSyncCommand& row : rows) {
        co_await db->insert<Commands>(row);
    }
}

QCoro::Task<qint64> readEach(AppDatabase* db, QStringList keys)
{
    qint64 found = 0;
    for (const QString& key : keys) {
        const auto row = co_await db->selectOne<Commands>(Commands::commandId.equals(key));
        found += row ? 1 : 0;
    }
    co_return found;
}

// QCoro tasks start when they are created, so the first loop already issues every insert and the
// second only collects results. The tasks must be kept until then, which is what the vector is
// for.
QCoro::Task<> insertAllThenAwait(AppDatabase* db, QList<PendingSyncCommand> rows)
{
    std::vector<QCoro::Task<bool>> pending;
    pending.reserve(rows.size());
    for (const PendingSyncCommand& row : rows) {
        pending.push_back(db->insert<Commands>(row));
    }
    for (auto& task : pending) {
        co_await std::move(task);
    }
}

QCoro::Task<qint64> readAllThenAwait(AppDatabase* db, QStringList keys)
{
    std::vector<QCoro::Task<std::optional<PendingSyncCommand>>> pending;
    pending.reserve(keys.size());
    for (const QString& key : keys) {
        pending.push_back(db->selectOne<Commands>(Commands::commandId.equals(key)));
    }
    qint64 found = 0;
    for (auto& task : pending) {
        // The awaited result is an optional row, and only its presence is counted.
        found += (co_await std::move(task)) ? 1 : 0;
    }
    co_return found;
}

// The whole loop goes to the database as one body, so there is a single hop for all rows. Its
// counterpart is runDirect with inOneTransaction set.
QCoro::Task<> insertInOneJob(AppDatabase* db, QList<PendingSyncCommand> rows)
{
    const auto body = [rows](Transaction& tx) {
        for (const PendingSyncCommand& row : rows) {
            tx.insert<Commands>(row);
        }
    };
    co_await db->transaction(body);
}

// The count returned by the body comes back as the result of the awaited transaction.
QCoro::Task<qint64> readInOneJob(AppDatabase* db, QStringList keys)
{
    const auto body = [keys](Transaction& tx) {
        qint64 found = 0;
        for (const QString& key : keys) {
            found += tx.selectOne<Commands>(Commands::commandId.equals(key)) ? 1 : 0;
        }
        return found;
    };
    co_return co_await db->transaction(body);
}

// Runs the event loop until `task` ends and rethrows its failure.
struct Finished {
    // Tells runToEnd that the task ended before the event loop was even entered.
    bool done = false;
    std::exception_ptr error;
};

// Catches the failure and stores it, because nobody awaits this wrapper task and runToEnd has to
// rethrow the exception itself.
QCoro::Task<> finish(QCoro::Task<> task, std::shared_ptr<Finished> finished, QEventLoop* loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        finished->error = std::current_exception();
    }
    finished->done = true;
    loop->quit();
}

void runToEnd(QCoro::Task<> task)
{
    QEventLoop loop;
    auto finished = std::make_shared<Finished>();
    [[maybe_unused]] auto runner = finish(std::move(task), finished, &loop);
    // A task that never suspends has already called quit, which has no effect on a loop that is
    // not running. Entering exec then would wait for ever, hence the test.
    if (!finished->done) {
        loop.exec();
    }
    if (finished->error) {
        std::rethrow_exception(finished->error);
    }
}

// Turns a counting task into one without a result, the only kind runToEnd accepts. The count is
// written through the pointer, so its target must live until the task ends.
QCoro::Task<> storeCount(QCoro::Task<qint64> task, qint64* count)
{
    *count = co_await std::move(task);
}

enum class Mode { EachAwaited, AllIssued, OneJob };

Timing runLayer(const QString& path, const QList<PendingSyncCommand>& rows, const QStringList& keys, Mode mode)
{
    AppDatabase db(path);
    // Open before timing, as the direct run does.
    runToEnd(openFirst(&db));
    Timing timing;
    PhaseClock clock;
    // The chosen coroutine starts while this argument is evaluated, so the clock has to be running
    // before this statement.
    runToEnd(mode == Mode::AllIssued ? insertAllThenAwait(&db, rows)
             : mode == Mode::OneJob  ? insertInOneJob(&db, rows)
                                     : insertEach(&db, rows));
    timing.insert = clock.perOperation(rows.size());
    clock.restart();
    qint64 found = 0;
    runToEnd(storeCount(mode == Mode::AllIssued ? readAllThenAwait(&db, keys)
                        : mode == Mode::OneJob  ? readInOneJob(&db, keys)
                                                : readEach(&db, keys),
                        &found));
    timing.read = clock.perOperation(keys.size());
    if (found != keys.size()) {
        throw std::runtime_error("layer reads missed rows");
    }
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        out << "cannot create a temporary folder\n";
        return 1;
    }
    const QList<PendingSyncCommand> rows = makeRows();
    const QStringList keys = readOrder(rows);

    try {
        // Best of a few rounds, each on new files: the machine may be busy with other work.
        Timing direct;
        Timing directOne;
        Timing awaited;
        Timing pipelined;
        Timing oneJob;
        for (int round = 0; round < rounds; ++round) {
            // Each round uses five files of its own, since every run inserts the same ids and must
            // begin with an empty table.
            const QString prefix = dir.filePath(QStringLiteral("round%1-").arg(round));
            const Timing d = runDirect(prefix + QStringLiteral("direct.sqlite"), rows, keys, false);
            const Timing d1 = runDirect(prefix + QStringLiteral("direct-one.sqlite"), rows, keys, true);
            const Timing a = runLayer(prefix + QStringLiteral("awaited.sqlite"), rows, keys, Mode::EachAwaited);
            const Timing p = runLayer(prefix + QStringLiteral("pipelined.sqlite"), rows, keys, Mode::AllIssued);
            const Timing o = runLayer(prefix + QStringLiteral("one-job.sqlite"), rows, keys, Mode::OneJob);
            // The first round is taken as it is: the Timing objects start at zero, and a minimum
            // with zero would stay zero.
            direct = round == 0 ? d : best(direct, d);
            directOne = round == 0 ? d1 : best(directOne, d1);
            awaited = round == 0 ? a : best(awaited, a);
            pipelined = round == 0 ? p : best(pipelined, p);
            oneJob = round == 0 ? o : best(oneJob, o);
        }

        out << "bench_storage: " << operationCount << " operations per phase, best of " << rounds
            << " rounds, WAL, synchronous NORMAL, files in " << QDir::toNativeSeparators(dir.path()) << "\n";
        out << "times in microseconds per operation; cpu = CPU time of the whole process (all threads)\n";
        // Negative widths align to the left. The ratio headings are 7 wide to match the 6 digits
        // plus "x" printed in each line.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(QStringLiteral("AppDatabase"), -34)
                   .arg(QStringLiteral("wall"), 9)
                   .arg(QStringLiteral("C wall"), 9)
                   .arg(QStringLiteral("ratio"), 7)
                   .arg(QStringLiteral("cpu"), 9)
                   .arg(QStringLiteral("C cpu"), 9)
                   .arg(QStringLiteral("ratio"), 7);
        // Lines marked "*" are the ones the layer's target applies to.
        const auto line = [&out](const QString& name, const Cost& layer, const Cost& c, bool target = false) {
            // Each arg call fills the lowest marker left, so the calls must keep the order of the
            // numbers. A layer time of 12 against 8 prints as 1.50x.
            out << QStringLiteral("%1 %2 %3 %4x %5 %6 %7x%8\n")
                       .arg(name, -34)
                       .arg(layer.wall, 9, 'f', 2)
                       .arg(c.wall, 9, 'f', 2)
                       .arg(layer.wall / c.wall, 6, 'f', 2)
                       .arg(layer.cpu, 9, 'f', 2)
                       .arg(c.cpu, 9, 'f', 2)
                       .arg(layer.cpu / c.cpu, 6, 'f', 2)
                       .arg(target ? QStringLiteral("  *") : QString());
        };
        line(QStringLiteral("insert, each awaited"), awaited.insert, direct.insert);
        line(QStringLiteral("insert, all issued then awaited"), pipelined.insert, direct.insert, true);
        line(QStringLiteral("read by key, each awaited"), awaited.read, direct.read);
        line(QStringLiteral("read by key, all issued then awaited"), pipelined.read, direct.read, true);
        out << "statements only (one job / one transaction on both sides, no hop per statement):\n";
        // Compared with directOne rather than direct, so that both sides pay for one commit;
        // otherwise the saved commits would look like speed of the layer.
        line(QStringLiteral("insert, in one transaction"), oneJob.insert, directOne.insert);
        line(QStringLiteral("read by key, in one transaction"), oneJob.read, directOne.read);
        // The verdict uses unrounded wall times, so a ratio of 2.004 prints as 2.00x and still
        // counts as not met. CPU time is not judged, and a missed target leaves the exit code at
        // 0.
        out << "* target: wall time per operation at most 2x the C API's ("
            << (pipelined.insert.wall <= 2 * direct.insert.wall && pipelined.read.wall <= 2 * direct.read.wall
                    ? "met"
                    : "NOT met")
            << ")\n";
    } catch (const std::exception& error) {
        // Failures thrown by the direct runs and those rethrown by runToEnd both end here, and the
        // exit code becomes 1.
        out << "bench_storage failed: " << errorText(error) << "\n";
        return 1;
    }
    return 0;
}
