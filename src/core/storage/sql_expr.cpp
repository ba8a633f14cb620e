/*
 * Joins conditions into larger ones, keeping the bound values in the order of their placeholders.
 */
#include "core/storage/sql_expr.h"

SqlExpr::SqlExpr(QString sql, QVariantList args)
    : m_sql(std::move(sql))
    , m_args(std::move(args))
{
}

SqlExpr SqlExpr::never()
{
    // The text must not be empty, since an empty expression means every row.
    return SqlExpr(QStringLiteral("0"), {});
}

namespace {
SqlExpr combine(const SqlExpr& left, const SqlExpr& right, QLatin1StringView op)
{
    // An empty side is "every row": it neither narrows an AND nor widens an OR beyond everything.
    if (left.isEmpty()) {
        // With an empty left, AND gives right and OR gives the empty left.
        return op == QLatin1StringView("AND") ? right : left;
    }
    if (right.isEmpty()) {
        return op == QLatin1StringView("AND") ? left : right;
    }
    QVariantList args = left.args();
    args.append(right.args());
    // The parentheses keep each side whole: "a OR b" joined by AND with "c" becomes "(a OR b) AND
    // (c)".
    return SqlExpr(QLatin1Char('(') + left.sql() + QLatin1String(") ") + op + QLatin1String(" (") + right.sql() +
                       QLatin1Char(')'),
                   std::move(args));
}
} // namespace

SqlExpr operator&&(const SqlExpr& left, const SqlExpr& right)
{
    return combine(left, right, QLatin1StringView("AND"));
}

SqlExpr operator||(const SqlExpr& left, const SqlExpr& right)
{
    return combine(left, right, QLatin1StringView("OR"));
}

SqlExpr operator!(const SqlExpr& operand)
{
    if (operand.isEmpty()) {
        // "NOT ()" would be invalid SQL.
        return SqlExpr::never();
    }
    return SqlExpr(QLatin1String("NOT (") + operand.sql() + QLatin1Char(')'), operand.args());
}
