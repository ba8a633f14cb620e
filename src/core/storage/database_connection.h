#pragma once

#include "core/storage/sql_row.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// The one SQLite connection of an AppDatabase. Every member except the constructor and destructor
// runs on the database worker thread, which is the only thread that ever touches the connection.
//
// The connection is SQLite's own, opened here with sqlite3_open_v2 from the SQLite library the
// program links, and every statement runs through SQLite's interface on it. No other library's
// copy of SQLite (a database driver may bundle one) ever touches the handle: two copies of SQLite
// on one connection, or on one file's locks, is undefined. Prepared statements are kept per SQL
// text and reused, so a statement is compiled once per run.
//
// The file and its journal files are for the user alone (mode 0600, see PrivateFiles).
class DatabaseConnection {
public:
    static constexpr int schemaVersion = 2;

    explicit DatabaseConnection(QString filePath);
    // Closes the connection if close() was not called; by then no thread may be using it.
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    [[nodiscard]] const QString& filePath() const noexcept { return m_filePath; }

    // Opens the file and brings the schema to the current version unless that was done already.
    // Throws DatabaseException when the file cannot be opened or upgraded (the next call tries
    // again), and StateFailure once the connection was closed for good.
    void open();
    // Closes the connection for good; later calls of open() fail.
    void close();

    // Runs one statement that returns no rows; returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& args = {});
    // Runs one query and hands every row to `onRow`, in order.
    void select(const QString& sql, const QVariantList& args, const std::function<void(const SqlRow&)>& onRow);

    void begin();
    void commit();
    // Never throws: used on the way out of a failed transaction.
    void rollback() noexcept;

private:
    // Statements kept at most; see statement().
    static constexpr std::size_t maxCachedStatements = 256;

    sqlite3_stmt* statement(const QString& sql);
    // The prepared statement of `sql` with `args` bound; fails the job when they do not fit.
    sqlite3_stmt* bound(const QString& sql, const QVariantList& args);
    // Ends a run of `statement`; fails the job with SQLite's reason when `result` is an error.
    void finish(sqlite3_stmt* statement, const QString& sql, int result);
    void configure();
    void migrate();
    void discard() noexcept;

    QString m_filePath;
    sqlite3* m_handle = nullptr;
    std::unordered_map<QString, sqlite3_stmt*> m_statements;
    // How many queries are handing rows to their readers (a reader may run statements itself).
    int m_reading = 0;
    bool m_open = false;
    bool m_closed = false;
};
