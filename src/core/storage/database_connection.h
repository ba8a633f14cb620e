#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <unordered_map>

// The one SQLite connection of an AppDatabase. Every member except the constructor and destructor
// runs on the database worker thread, which is the only thread that ever touches the connection.
// Prepared statements are kept per SQL text and reused, so a statement is compiled once per run.
class DatabaseConnection {
public:
    static constexpr int schemaVersion = 2;

    explicit DatabaseConnection(QString filePath);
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
    void select(const QString& sql, const QVariantList& args, const std::function<void(const QSqlQuery&)>& onRow);

    void begin();
    void commit();
    // Never throws: used on the way out of a failed transaction.
    void rollback() noexcept;

private:
    QSqlQuery& statement(const QString& sql);
    // The prepared statement of `sql` with `args` bound, executed; fails the job on an error.
    QSqlQuery& run(const QString& sql, const QVariantList& args);
    void configure();
    void migrate();
    void discard() noexcept;

    QString m_filePath;
    QString m_connectionName;
    QSqlDatabase m_database;
    std::unordered_map<QString, QSqlQuery> m_statements;
    bool m_open = false;
    bool m_closed = false;
};
