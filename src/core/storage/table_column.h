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
template <typename T>
class TableColumn {
public:
    explicit constexpr TableColumn(const char* name) : m_name(name) {}

    [[nodiscard]] QString name() const { return QString::fromLatin1(m_name); }

    [[nodiscard]] SqlExpr equals(const T& value) const { return compare("=", value); }
    [[nodiscard]] SqlExpr notEquals(const T& value) const { return compare("<>", value); }
    [[nodiscard]] SqlExpr lessThan(const T& value) const { return compare("<", value); }
    [[nodiscard]] SqlExpr lessOrEqual(const T& value) const { return compare("<=", value); }
    [[nodiscard]] SqlExpr greaterThan(const T& value) const { return compare(">", value); }
    [[nodiscard]] SqlExpr greaterOrEqual(const T& value) const { return compare(">=", value); }
    [[nodiscard]] SqlExpr isNull() const { return SqlExpr(name() + QLatin1String(" IS NULL"), {}); }
    [[nodiscard]] SqlExpr isNotNull() const { return SqlExpr(name() + QLatin1String(" IS NOT NULL"), {}); }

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
        return SqlExpr(name() + QLatin1String(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                       std::move(args));
    }

    [[nodiscard]] SqlOrder ascending() const { return SqlOrder{name(), false}; }
    [[nodiscard]] SqlOrder descending() const { return SqlOrder{name(), true}; }

    [[nodiscard]] SqlAssignment set(const T& value) const
    {
        return SqlAssignment{name() + QLatin1String(" = ?"), {toSqlValue(value)}};
    }
    // For nullable columns: nothing stores NULL.
    [[nodiscard]] SqlAssignment set(const std::optional<T>& value) const
    {
        return SqlAssignment{name() + QLatin1String(" = ?"), {toSqlValue(value)}};
    }
    [[nodiscard]] SqlAssignment setNull() const { return SqlAssignment{name() + QLatin1String(" = NULL"), {}}; }

    // `column = column + by`, evaluated by SQLite on the current value of each matched row.
    [[nodiscard]] SqlAssignment increment(qint64 by = 1) const
        requires std::is_integral_v<T>
    {
        return SqlAssignment{name() + QLatin1String(" = ") + name() + QLatin1String(" + ?"), {toSqlValue(by)}};
    }

private:
    [[nodiscard]] SqlExpr compare(const char* op, const T& value) const
    {
        return SqlExpr(name() + QLatin1Char(' ') + QLatin1String(op) + QLatin1String(" ?"), {toSqlValue(value)});
    }

    const char* m_name;
};
