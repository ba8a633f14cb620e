#pragma once

#include "core/storage/sql_assignment.h"
#include "core/storage/sql_expr.h"
#include "core/storage/sql_order.h"
#include "core/storage/sql_value.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <type_traits>

// A typed column of one of the program's tables. Conditions, orders and assignments are built from
// columns only, so every statement's text is fixed by the program and values are always bound.
template <typename T> class TableColumn {
public:
    // The texts of the conditions and assignments are made once here: building a condition then
    // only binds its value. (Columns are static members of the table classes.)
    explicit TableColumn(const char* name)
        : m_name(QString::fromLatin1(name))
        , m_equals(m_name + QLatin1String(" = ?"))
        , m_notEquals(m_name + QLatin1String(" <> ?"))
        , m_lessThan(m_name + QLatin1String(" < ?"))
        , m_lessOrEqual(m_name + QLatin1String(" <= ?"))
        , m_greaterThan(m_name + QLatin1String(" > ?"))
        , m_greaterOrEqual(m_name + QLatin1String(" >= ?"))
        , m_isNull(m_name + QLatin1String(" IS NULL"))
        , m_isNotNull(m_name + QLatin1String(" IS NOT NULL"))
        , m_setNull(m_name + QLatin1String(" = NULL"))
        , m_increment(m_name + QLatin1String(" = ") + m_name + QLatin1String(" + ?"))
    {
    }

    [[nodiscard]] const QString& name() const noexcept { return m_name; }

    [[nodiscard]] SqlExpr equals(const T& value) const { return SqlExpr(m_equals, {toSqlValue(value)}); }
    [[nodiscard]] SqlExpr notEquals(const T& value) const { return SqlExpr(m_notEquals, {toSqlValue(value)}); }
    [[nodiscard]] SqlExpr lessThan(const T& value) const { return SqlExpr(m_lessThan, {toSqlValue(value)}); }
    [[nodiscard]] SqlExpr lessOrEqual(const T& value) const { return SqlExpr(m_lessOrEqual, {toSqlValue(value)}); }
    [[nodiscard]] SqlExpr greaterThan(const T& value) const { return SqlExpr(m_greaterThan, {toSqlValue(value)}); }
    [[nodiscard]] SqlExpr greaterOrEqual(const T& value) const
    {
        return SqlExpr(m_greaterOrEqual, {toSqlValue(value)});
    }
    [[nodiscard]] SqlExpr isNull() const { return SqlExpr(m_isNull, {}); }
    [[nodiscard]] SqlExpr isNotNull() const { return SqlExpr(m_isNotNull, {}); }

    // Membership in a list; an empty list matches no row.
    [[nodiscard]] SqlExpr isIn(const QList<T>& values) const
    {
        if (values.isEmpty()) {
            return SqlExpr::never();
        }
        QStringList marks;
        QVariantList args;
        marks.reserve(values.size());
        args.reserve(values.size());
        for (const T& value : values) {
            marks.append(QStringLiteral("?"));
            args.append(toSqlValue(value));
        }
        return SqlExpr(m_name + QLatin1String(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                       std::move(args));
    }

    [[nodiscard]] SqlOrder ascending() const { return SqlOrder{m_name, false}; }
    [[nodiscard]] SqlOrder descending() const { return SqlOrder{m_name, true}; }

    [[nodiscard]] SqlAssignment set(const T& value) const { return SqlAssignment{m_equals, {toSqlValue(value)}}; }
    // For nullable columns: nothing stores NULL.
    [[nodiscard]] SqlAssignment set(const std::optional<T>& value) const
    {
        return SqlAssignment{m_equals, {toSqlValue(value)}};
    }
    [[nodiscard]] SqlAssignment setNull() const { return SqlAssignment{m_setNull, {}}; }

    // `column = column + by`, evaluated by SQLite on the current value of each matched row.
    [[nodiscard]] SqlAssignment increment(qint64 by = 1) const requires std::is_integral_v<T>
    {
        return SqlAssignment{m_increment, {toSqlValue(by)}};
    }

private:
    QString m_name;
    QString m_equals;
    QString m_notEquals;
    QString m_lessThan;
    QString m_lessOrEqual;
    QString m_greaterThan;
    QString m_greaterOrEqual;
    QString m_isNull;
    QString m_isNotNull;
    QString m_setNull;
    QString m_increment;
};
