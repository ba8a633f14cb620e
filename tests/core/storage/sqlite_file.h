/*
 * Runs single SQL statements on a SQLite connection that stays open as long as the object lives.
 * The public calls all end in run(), which prepares the statement, binds the arguments, collects
 * the rows and finalizes the statement on success and on failure. bind() and value() translate
 * between QVariant and SQLite's storage types. Errors surface as std::runtime_error carrying
 * SQLite's message.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

// Direct access to a database file from the test thread, through SQLite's own interface (the
// library the program links), to prepare files the way an older program left them and to look at
// what AppDatabase wrote. Opened per use, closed at once.
class SqliteFile {
public:
    explicit SqliteFile(const QString& path)
    {
        const QByteArray name = path.toUtf8();
        // Creates the file when it is missing, but SQLite does not create folders, so the parent
        // folder must exist. SQLite expects the name in UTF-8.
        const int result =
            sqlite3_open_v2(name.constData(), &m_handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (result != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails. The message belongs to
            // that handle, so it is copied before the handle is closed.
            const std::string reason = m_handle ? sqlite3_errmsg(m_handle) : sqlite3_errstr(result);
            // The destructor doesn't run for an object whose constructor throws, so the handle has
            // to be closed here.
            sqlite3_close_v2(m_handle);
            throw std::runtime_error(reason);
        }
    }

    ~SqliteFile() { sqlite3_close_v2(m_handle); }

    // A copy would close the same handle a second time.
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const QString& sql, const QVariantList& args = {}) { run(sql, args); }

    // Every row of a query, each as its column values: qlonglong, double, QString, QByteArray, or
    // an invalid QVariant for NULL.
    QList<QVariantList> rows(const QString& sql, const QVariantList& args = {}) { return run(sql, args); }

    // Gives the first column of the first row. An empty result and a stored NULL both come back as
    // an invalid QVariant, so a caller can't tell them apart.
    QVariant scalar(const QString& sql)
    {
        const auto all = rows(sql);
        return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
    }

private:
    QList<QVariantList> run(const QString& sql, const QVariantList& args)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        // Only the first statement of the text is compiled: "A; B" runs A. This call may stand
        // outside the try block because a failed prepare leaves the statement null, with nothing
        // to finalize.
        check(sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &statement, nullptr));
        QList<QVariantList> result;
        try {
            for (int i = 0; i < args.size(); ++i) {
                // SQLite counts parameters from 1, so args.at(0) fills the first placeholder. A
                // surplus argument is an error; a placeholder without one stays NULL.
                check(bind(statement, i + 1, args.at(i)));
            }
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                QVariantList row;
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    row.append(value(statement, column));
                }
                result.append(row);
            }
            // A finished statement reports SQLITE_DONE, which is not SQLITE_OK and must be mapped
            // before check() sees it.
            check(step == SQLITE_DONE ? SQLITE_OK : step);
        } catch (...) {
            sqlite3_finalize(statement);
            throw;
        }
        sqlite3_finalize(statement);
        return result;
    }

    static int bind(sqlite3_stmt* statement, int index, const QVariant& arg)
    {
        switch (arg.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return sqlite3_bind_null(statement, index);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            return sqlite3_bind_int64(statement, index, arg.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(statement, index, arg.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = arg.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
            // array is gone once this function returns.
            return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        // Types not listed above, unsigned integers among them, are bound as their text.
        default: {
            const QByteArray utf8 = arg.toString().toUtf8();
            return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        }
    }

    static QVariant value(sqlite3_stmt* statement, int column)
    {
        // SQLite types the stored value, not the column, so the rows of one column may give
        // different QVariant types.
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(statement, column));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                              sqlite3_column_bytes(statement, column)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                       sqlite3_column_bytes(statement, column)));
        default:
            return {};
        }
    }

    void check(int result) const
    {
        // The message describes the latest failed call on the connection, so check() must come
        // directly after the call it judges.
        if (result != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_handle));
        }
    }

    sqlite3* m_handle = nullptr;
};
