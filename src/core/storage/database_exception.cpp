/*
 * Keeps SQLite's result code beside the message; text() prefixes the message without adding the
 * code.
 */
#include "core/storage/database_exception.h"

DatabaseException::DatabaseException(QString message, QString nativeCode)
    : AppException(std::move(message))
    , m_nativeCode(std::move(nativeCode))
{
}

QString DatabaseException::text() const
{
    return QStringLiteral("DatabaseException: ") + message();
}
