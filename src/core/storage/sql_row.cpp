#include "core/storage/sql_row.h"

#include <sqlite3.h>

int SqlRow::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

bool SqlRow::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqlRow::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqlRow::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqlRow::text(int column) const
{
    // The file is UTF-8: reading the bytes SQLite holds and decoding them here skips the UTF-16
    // copy SQLite would otherwise make. The pointer comes first, then its length, as SQLite asks.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!bytes) {
        // NULL, or an empty text SQLite hands over without a buffer: only the first stays null.
        return isNull(column) ? QString() : QStringLiteral("");
    }
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqlRow::blob(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    if (!bytes) {
        return {};
    }
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}

QVariant SqlRow::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(integer(column)));
    case SQLITE_FLOAT:
        return QVariant(real(column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(blob(column));
    default:
        return {};
    }
}
