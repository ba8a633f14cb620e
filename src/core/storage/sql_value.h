#pragma once

#include "core/storage/sql_row.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Conversions between row fields and the values bound to or read from SQLite. Date-times are stored
// as whole seconds since the epoch (UTC): the sub-second part is dropped on the way in, so a value
// read back is always a UTC point in time with zero milliseconds.

[[nodiscard]] inline QVariant toSqlValue(const QString& value)
{
    return QVariant(value);
}
[[nodiscard]] inline QVariant toSqlValue(qint64 value)
{
    return QVariant(static_cast<qlonglong>(value));
}
[[nodiscard]] inline QVariant toSqlValue(int value)
{
    return QVariant(static_cast<qlonglong>(value));
}

[[nodiscard]] inline qint64 toEpochSeconds(const QDateTime& value)
{
    const qint64 msecs = value.toMSecsSinceEpoch();
    // Floor division: dropping the sub-second part must never move a time forward.
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

[[nodiscard]] inline QVariant toSqlValue(const QDateTime& value)
{
    // An invalid time binds as NULL so that a NOT NULL column refuses it instead of storing 0.
    return value.isValid() ? QVariant(static_cast<qlonglong>(toEpochSeconds(value))) : QVariant();
}

template <typename T> [[nodiscard]] QVariant toSqlValue(const std::optional<T>& value)
{
    return value ? toSqlValue(*value) : QVariant();
}

// Reading a column of a result row as a field's type.
template <typename T> [[nodiscard]] T fromSqlColumn(const SqlRow& row, int column);

template <> [[nodiscard]] inline QString fromSqlColumn<QString>(const SqlRow& row, int column)
{
    return row.text(column);
}

template <> [[nodiscard]] inline qint64 fromSqlColumn<qint64>(const SqlRow& row, int column)
{
    return row.integer(column);
}

template <> [[nodiscard]] inline QDateTime fromSqlColumn<QDateTime>(const SqlRow& row, int column)
{
    return QDateTime::fromSecsSinceEpoch(row.integer(column), Qt::UTC);
}

template <typename T> [[nodiscard]] std::optional<T> fromSqlColumnOrNull(const SqlRow& row, int column)
{
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return fromSqlColumn<T>(row, column);
}
