#pragma once

#include "core/errors/app_exception.h"
#include "core/storage/database_connection.h"
#include "core/storage/database_worker.h"
#include "core/storage/live_query.h"
#include "core/storage/transaction.h"
#include "core/storage/worker_job.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// The local database ("emberhall.sqlite"): the command queue and the cached answers.
//
// One worker thread owns the SQLite connection; every operation is a job sent to it, and callers
// `co_await` the job on their own thread. Jobs run one at a time in the order they were issued, so
// a transaction never interleaves with statements of other callers. The connection is opened in
// the background as soon as the object exists, and the schema is created or upgraded before the
// first statement runs. A failure (opening the file, a statement, a transaction's body) is thrown
// at the caller's `co_await`; a failed transaction leaves every table as it was.
//
// Writes announce the tables they changed (`tablesWritten`, on the UI thread, after the commit);
// live queries made by `watch` read their rows again on each announcement for their table.
class AppDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int schemaVersion = DatabaseConnection::schemaVersion;

    // `filePath` is the database file; the composition root passes defaultFilePath().
    explicit AppDatabase(QString filePath, QObject* parent = nullptr);
    ~AppDatabase() override;

    // "emberhall.sqlite" in the user's documents folder.
    [[nodiscard]] static QString defaultFilePath();
    [[nodiscard]] const QString& filePath() const noexcept { return m_connection->filePath(); }

    template <typename Table>
    QCoro::Task<QList<typename Table::Row>> select(SqlExpr where = {}, QList<SqlOrder> orderBy = {},
                                                   std::optional<int> limit = std::nullopt)
    {
        return run([where, orderBy, limit](Transaction& tx) { return tx.select<Table>(where, orderBy, limit); }, false);
    }

    template <typename Table> QCoro::Task<std::optional<typename Table::Row>> selectOne(SqlExpr where)
    {
        return run([where](Transaction& tx) { return tx.selectOne<Table>(where); }, false);
    }

    // True when a row was written; false only when InsertMode::OrIgnore kept an existing row.
    template <typename Table> QCoro::Task<bool> insert(typename Table::Row row, InsertMode mode = InsertMode::Plain)
    {
        return run([row, mode](Transaction& tx) { return tx.insert<Table>(row, mode); }, false);
    }

    template <typename Table> QCoro::Task<int> update(QList<SqlAssignment> assignments, SqlExpr where)
    {
        return run([assignments, where](Transaction& tx) { return tx.update<Table>(assignments, where); }, false);
    }

    template <typename Table> QCoro::Task<int> remove(SqlExpr where)
    {
        return run([where](Transaction& tx) { return tx.remove<Table>(where); }, false);
    }

    // Runs `body(Transaction&)` on the worker inside one transaction and returns what it returns.
    // The body is plain synchronous code (not a coroutine); when it throws, everything it wrote is
    // rolled back and the exception reaches the caller. The body is copied into the job.
    //
    // The body must be a named variable:
    //     const auto body = [ids](Transaction& tx) { ... };
    //     co_await db.transaction(body);
    // GCC 12 destroys the captures of a lambda written inside a co_await expression twice (a
    // compiler fault that corrupts the heap), so a temporary body is refused at compile time.
    template <typename Body>
    QCoro::Task<std::invoke_result_t<std::remove_cvref_t<Body>&, Transaction&>> transaction(Body&& body)
    {
        static_assert(std::is_lvalue_reference_v<Body>,
                      "Name the transaction body first: a lambda written inside co_await loses its captures "
                      "twice with GCC 12.");
        return run(std::remove_cvref_t<Body>(body), true);
    }

    // The rows of `Table` matching `where` in `orderBy`, kept current: read again after every write
    // that changed `Table`. The handle is shared by its observers; the query stops with the last one.
    template <typename Table>
    std::shared_ptr<LiveQuery<typename Table::Row>> watch(SqlExpr where = {}, QList<SqlOrder> orderBy = {})
    {
        using Row = typename Table::Row;
        QPointer<AppDatabase> self(this);
        auto loader = [self, where, orderBy]() -> QCoro::Task<QList<Row>> {
            if (!self) {
                return closedRead<QList<Row>>();
            }
            return self->select<Table>(where, orderBy);
        };
        std::shared_ptr<LiveQuery<Row>> query(new LiveQuery<Row>(Table::info().name, std::move(loader)),
                                              [](LiveQuery<Row>* released) { released->deleteLater(); });
        LiveQuery<Row>* raw = query.get();
        connect(this, &AppDatabase::tablesWritten, raw, [raw](const QStringList& tables) {
            if (tables.contains(raw->table())) {
                raw->refresh();
            }
        });
        return query;
    }

    // Deletes the signed-in user's private data: every queued command and every cached answer, in
    // one transaction. The tables themselves stay.
    QCoro::Task<> clearPrivateData();

    // Closes the connection on the worker after the jobs already issued, and waits for it. Later
    // operations fail with a StateFailure. Called by the destructor if not before.
    void close();

Q_SIGNALS:
    // Tables changed by a finished write, emitted on the thread that awaited the write.
    void tablesWritten(const QStringList& tables);

private:
    template <typename Stored> struct JobOutcome {
        std::optional<Stored> value;
        std::exception_ptr error;
        QStringList writtenTables;
    };

    template <typename T> static QCoro::Task<T> closedRead()
    {
        throw StateFailure(QStringLiteral("The database is closed."));
        co_return T{};
    }

    // Sends `body` to the worker and awaits its outcome. Not a lambda coroutine: `body` is a plain
    // function object, moved into the job and run there. The worker runs jobs one at a time in
    // the order they were issued.
    template <typename Body> QCoro::Task<std::invoke_result_t<Body&, Transaction&>> run(Body body, bool inTransaction)
    {
        using Result = std::invoke_result_t<Body&, Transaction&>;
        using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        if (m_closed) {
            throw StateFailure(QStringLiteral("The database is closed."));
        }
        QPointer<AppDatabase> self(this);
        // The worker stops (in close()) only after every job issued before, so the connection
        // outlives each job that refers to it.
        auto work = [connection = m_connection.get(), body = std::move(body), inTransaction]() mutable {
            JobOutcome<Stored> outcome;
            Transaction tx(*connection);
            try {
                connection->open();
                if (inTransaction) {
                    connection->begin();
                }
                try {
                    if constexpr (std::is_void_v<Result>) {
                        body(tx);
                        outcome.value.emplace();
                    } else {
                        outcome.value.emplace(body(tx));
                    }
                    if (inTransaction) {
                        connection->commit();
                    }
                } catch (...) {
                    if (inTransaction) {
                        connection->rollback();
                    }
                    throw;
                }
            } catch (...) {
                outcome.error = std::current_exception();
                outcome.value.reset();
            }
            // A rolled-back transaction changed nothing; a lone statement that failed changed
            // nothing either, but one that succeeded did.
            if (!(inTransaction && outcome.error)) {
                outcome.writtenTables = tx.writtenTables();
            }
            return outcome;
        };
        // A transaction's body may take any time: results held back go out before it starts.
        WorkerJob<JobOutcome<Stored>, decltype(work)> job(m_worker, std::move(work), inTransaction);
        // The outcome stays in the job, in this coroutine's frame: read in place, not copied.
        JobOutcome<Stored>& outcome = co_await job.outcome();
        if (self && !outcome.writtenTables.isEmpty()) {
            Q_EMIT self->tablesWritten(outcome.writtenTables);
        }
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        if constexpr (!std::is_void_v<Result>) {
            co_return std::move(*outcome.value);
        }
    }

    std::shared_ptr<DatabaseConnection> m_connection;
    DatabaseWorker m_worker;
    bool m_closed = false;
};
