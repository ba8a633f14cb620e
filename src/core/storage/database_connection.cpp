#include "core/storage/database_connection.h"

#include "core/errors/app_exception.h"
#include "core/storage/api_snapshots_table.h"
#include "core/storage/database_exception.h"
#include "core/storage/pending_sync_commands_table.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> connectionCounter{0};
std::once_flag temporaryDirectoryOnce;

QString describe(const QSqlError& error)
{
    QString text = error.databaseText();
    if (text.isEmpty()) {
        text = error.driverText();
    }
    if (text.isEmpty()) {
        text = QStringLiteral("unknown SQLite error");
    }
    if (!error.nativeErrorCode().isEmpty()) {
        text += QStringLiteral(" (code %1)").arg(error.nativeErrorCode());
    }
    return text;
}

[[noreturn]] void failStatement(const QString& sql, const QSqlError& error)
{
    // The statement text holds placeholders only, never the bound values, so it is safe to show.
    throw DatabaseException(describe(error) + QStringLiteral(" in: ") + sql, error.nativeErrorCode());
}

// A text literal for the few PRAGMAs that cannot take bound parameters.
QString sqlLiteral(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

DatabaseConnection::DatabaseConnection(QString filePath)
    : m_filePath(std::move(filePath))
    , m_connectionName(QStringLiteral("emberhall-db-%1").arg(++connectionCounter))
{
}

DatabaseConnection::~DatabaseConnection()
{
    // AppDatabase closes the connection on the worker before the last reference goes; nothing of
    // QtSql may be released here, on whatever thread drops that reference.
}

void DatabaseConnection::open()
{
    if (m_closed) {
        throw StateFailure(QStringLiteral("The database is closed."));
    }
    if (m_open) {
        return;
    }
    const QFileInfo file(m_filePath);
    const QString where = QDir::toNativeSeparators(file.absoluteFilePath());
    // A missing documents folder is created; anything else in the way (a file where the folder
    // should be, a folder where the file should be) fails below with SQLite's reason.
    QDir().mkpath(file.absolutePath());
    if (file.isDir()) {
        throw DatabaseException(QStringLiteral("Cannot open the database %1: the path is a directory").arg(where));
    }

    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!m_database.isValid()) {
        discard();
        throw DatabaseException(QStringLiteral("Cannot open the database %1: the SQLite driver is missing").arg(where));
    }
    m_database.setDatabaseName(file.absoluteFilePath());
    if (!m_database.open()) {
        const QSqlError error = m_database.lastError();
        discard();
        throw DatabaseException(QStringLiteral("Cannot open the database %1: %2").arg(where, describe(error)),
                                error.nativeErrorCode());
    }
    try {
        configure();
        migrate();
    } catch (const AppException& error) {
        discard();
        throw DatabaseException(QStringLiteral("Cannot open the database %1: %2").arg(where, error.message()));
    }
    m_open = true;
}

void DatabaseConnection::configure()
{
    // Once per process, before anything else: SQLite's spill files go to the system's temporary
    // folder rather than a default that may not exist or not be writable for this user.
    std::call_once(temporaryDirectoryOnce, [this] {
        execute(QStringLiteral("PRAGMA temp_store_directory = ") +
                sqlLiteral(QDir::toNativeSeparators(QDir::tempPath())));
    });
    // WAL with NORMAL sync: a commit is one append to the log, without a flush to disk each time,
    // and an application crash never loses a committed transaction. The busy time-out covers a
    // second instance of the program holding the write lock for a moment.
    // (The PRAGMA answers with the mode in force; a file system without shared memory keeps its
    // old mode, which still works, only slower.)
    select(QStringLiteral("PRAGMA journal_mode = WAL"), {}, [](const QSqlQuery&) {});
    execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    execute(QStringLiteral("PRAGMA busy_timeout = 5000"));
}

void DatabaseConnection::migrate()
{
    int version = 0;
    select(QStringLiteral("PRAGMA user_version"), {},
           [&version](const QSqlQuery& row) { version = row.value(0).toInt(); });
    if (version == schemaVersion) {
        return;
    }
    if (version > schemaVersion) {
        // Written by a newer program: its tables may not be what this one expects.
        throw DatabaseException(
            QStringLiteral("schema version %1 is newer than the supported version %2").arg(version).arg(schemaVersion));
    }
    // Version 0 is a new file; version 1 had only the command queue. Both statements are
    // "IF NOT EXISTS", so each version gets exactly the tables it lacks, and the whole upgrade is
    // one transaction: a failure leaves the file at its old version.
    begin();
    try {
        execute(PendingSyncCommandsTable::info().createStatement);
        execute(ApiSnapshotsTable::info().createStatement);
        execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

void DatabaseConnection::close()
{
    discard();
    m_open = false;
    m_closed = true;
}

void DatabaseConnection::discard() noexcept
{
    // Every query must be gone before the connection is removed.
    m_statements.clear();
    if (m_database.isValid()) {
        m_database.close();
    }
    m_database = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QSqlQuery& DatabaseConnection::statement(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        return it->second;
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        failStatement(sql, query.lastError());
    }
    return m_statements.emplace(sql, std::move(query)).first->second;
}

QSqlQuery& DatabaseConnection::run(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = statement(sql);
    for (qsizetype i = 0; i < args.size(); ++i) {
        query.bindValue(int(i), args.at(i));
    }
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        failStatement(sql, error);
    }
    return query;
}

int DatabaseConnection::execute(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = run(sql, args);
    const int changes = query.numRowsAffected();
    query.finish();
    return changes;
}

void DatabaseConnection::select(const QString& sql, const QVariantList& args,
                                const std::function<void(const QSqlQuery&)>& onRow)
{
    QSqlQuery& query = run(sql, args);
    try {
        while (query.next()) {
            onRow(query);
        }
    } catch (...) {
        query.finish();
        throw;
    }
    // next() also ends on a failed step; only an error set here tells the two apart.
    const QSqlError error = query.lastError();
    // Resetting the statement ends its read of the file, so it never holds back a checkpoint.
    query.finish();
    if (error.isValid()) {
        failStatement(sql, error);
    }
}

void DatabaseConnection::begin()
{
    // IMMEDIATE takes the write lock up front: a transaction never fails half-way because another
    // process started writing after its first read.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void DatabaseConnection::commit()
{
    execute(QStringLiteral("COMMIT"));
}

void DatabaseConnection::rollback() noexcept
{
    try {
        execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // SQLite may have rolled back already (after some errors it does so by itself).
    }
}
