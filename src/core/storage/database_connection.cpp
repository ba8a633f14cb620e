#include "core/storage/database_connection.h"

#include "core/errors/app_exception.h"
#include "core/storage/api_snapshots_table.h"
#include "core/storage/database_exception.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/storage/private_files.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <mutex>
#include <optional>

namespace {

std::once_flag temporaryDirectoryOnce;

// SQLite's reason for the failure `result` of a statement on `handle`, with its (extended) result
// code.
DatabaseException statementFailure(sqlite3* handle, const QString& sql, int result)
{
    const int extended = sqlite3_extended_errcode(handle);
    const QString code = QString::number(extended != SQLITE_OK ? extended : result);
    // The statement text holds placeholders only, never the bound values, so it is safe to show.
    return DatabaseException(QString::fromUtf8(sqlite3_errmsg(handle)) + QStringLiteral(" (code ") + code +
                                 QStringLiteral(") in: ") + sql,
                             code);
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
{
}

DatabaseConnection::~DatabaseConnection()
{
    // AppDatabase closes the connection on the worker before the last reference goes. A connection
    // used on its own (tests, tools) is closed here; SQLite allows that on any thread once nobody
    // else uses the handle.
    discard();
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
    const QString absolute = file.absoluteFilePath();
    const QString where = QDir::toNativeSeparators(absolute);
    // A missing documents folder is created (for the user alone); anything else in the way (a file
    // where the folder should be, a folder where the file should be) fails below with SQLite's
    // reason.
    PrivateFiles::makeFolder(file.absolutePath());
    if (file.isDir()) {
        throw DatabaseException(QStringLiteral("Cannot open the database %1: the path is a directory").arg(where));
    }
    // SQLite would create the file readable by everyone, and it gives its journal files the mode
    // of the database file: so the file is made owner-only first. Journal files an earlier version
    // left readable are narrowed too. When this fails, SQLite's open below says why.
    PrivateFiles::makeFile(absolute);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        PrivateFiles::restrictToOwner(absolute + QLatin1String(suffix));
    }

    // One thread uses the connection at a time (the worker), so SQLite's per-connection mutex is
    // not needed.
    const QByteArray name = absolute.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(name.constData(), &m_handle, flags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands out a handle even for a failed open (unless memory ran out); it carries the
        // reason and must be closed all the same.
        const QString reason =
            m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QString::fromUtf8(sqlite3_errstr(result));
        const int code = m_handle ? sqlite3_extended_errcode(m_handle) : result;
        discard();
        throw DatabaseException(
            QStringLiteral("Cannot open the database %1: %2 (code %3)").arg(where, reason).arg(code),
            QString::number(code));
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
    select(QStringLiteral("PRAGMA journal_mode = WAL"), {}, [](const SqlRow&) {});
    execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    execute(QStringLiteral("PRAGMA busy_timeout = 5000"));
}

void DatabaseConnection::migrate()
{
    int version = 0;
    select(QStringLiteral("PRAGMA user_version"), {}, [&version](const SqlRow& row) { version = int(row.integer(0)); });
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
    // Every statement is finalized first: SQLite keeps a connection with live statements open.
    for (auto& [sql, prepared] : m_statements) {
        sqlite3_finalize(prepared);
    }
    m_statements.clear();
    if (m_handle) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

sqlite3_stmt* DatabaseConnection::statement(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        return it->second;
    }
    // Conditions with lists of varying length make many texts; past a bound the cache starts
    // over, unless a statement is being read (its reader holds it).
    if (m_statements.size() >= maxCachedStatements && m_reading == 0) {
        for (auto& [text, prepared] : m_statements) {
            sqlite3_finalize(prepared);
        }
        m_statements.clear();
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    // Kept for the whole run: SQLite places it where long-lived statements belong.
    const int result =
        sqlite3_prepare_v3(m_handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(prepared);
        throw statementFailure(m_handle, sql, result);
    }
    if (!prepared) {
        throw DatabaseException(QStringLiteral("no statement in: ") + sql);
    }
    return m_statements.emplace(sql, prepared).first->second;
}

sqlite3_stmt* DatabaseConnection::bound(const QString& sql, const QVariantList& args)
{
    sqlite3_stmt* prepared = statement(sql);
    if (sqlite3_bind_parameter_count(prepared) != args.size()) {
        throw DatabaseException(QStringLiteral("%1 values for %2 parameters in: %3")
                                    .arg(args.size())
                                    .arg(sqlite3_bind_parameter_count(prepared))
                                    .arg(sql));
    }
    int result = SQLITE_OK;
    for (int i = 0; i < int(args.size()) && result == SQLITE_OK; ++i) {
        const QVariant& value = args.at(i);
        const int index = i + 1;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            result = sqlite3_bind_null(prepared, index);
            break;
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
            result = sqlite3_bind_int64(prepared, index, value.toLongLong());
            break;
        case QMetaType::Double:
            result = sqlite3_bind_double(prepared, index, value.toDouble());
            break;
        case QMetaType::QString: {
            const auto* text = static_cast<const QString*>(value.constData());
            // A null text is NULL, as the driver binds it: a NOT NULL column refuses it.
            if (text->isNull()) {
                result = sqlite3_bind_null(prepared, index);
                break;
            }
            // SQLite keeps its own copy: the statement may run longer than this conversion lives.
            const QByteArray utf8 = text->toUtf8();
            result = sqlite3_bind_text(prepared, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const auto* bytes = static_cast<const QByteArray*>(value.constData());
            result = bytes->isNull()
                         ? sqlite3_bind_null(prepared, index)
                         : sqlite3_bind_blob(prepared, index, bytes->constData(), int(bytes->size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            // Rows bind through toSqlValue(); anything else here is a mistake of the program. The
            // statement has not run: the next use binds every value again.
            throw DatabaseException(QStringLiteral("cannot bind a value of type %1 in: %2")
                                        .arg(QString::fromLatin1(value.typeName()), sql));
        }
    }
    if (result != SQLITE_OK) {
        throw statementFailure(m_handle, sql, result);
    }
    return prepared;
}

void DatabaseConnection::finish(sqlite3_stmt* statement, const QString& sql, int result)
{
    // Taken before the reset, which ends the statement's run and, with it, its message.
    std::optional<DatabaseException> failure;
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        failure.emplace(statementFailure(m_handle, sql, result));
    }
    // Resetting the statement ends its read of the file, so it never holds back a checkpoint. It
    // stays prepared, for the next run of the same text.
    sqlite3_reset(statement);
    if (failure) {
        throw *failure;
    }
}

int DatabaseConnection::execute(const QString& sql, const QVariantList& args)
{
    sqlite3_stmt* prepared = bound(sql, args);
    int result = sqlite3_step(prepared);
    // A statement that answers with rows (some PRAGMAs do) runs to its end; the rows are not wanted.
    while (result == SQLITE_ROW) {
        result = sqlite3_step(prepared);
    }
    finish(prepared, sql, result);
    return sqlite3_changes(m_handle);
}

void DatabaseConnection::select(const QString& sql, const QVariantList& args,
                                const std::function<void(const SqlRow&)>& onRow)
{
    sqlite3_stmt* prepared = bound(sql, args);
    const SqlRow row(prepared);
    int result = SQLITE_ROW;
    ++m_reading;
    try {
        while ((result = sqlite3_step(prepared)) == SQLITE_ROW) {
            onRow(row);
        }
    } catch (...) {
        --m_reading;
        sqlite3_reset(prepared);
        throw;
    }
    --m_reading;
    finish(prepared, sql, result);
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
