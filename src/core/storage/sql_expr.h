#pragma once

#include <QString>
#include <QVariantList>

// A condition of a statement: SQL text with `?` placeholders and the values bound to them, in order.
// The text is always built by the program (from table columns); values from anywhere else travel
// only as bound parameters. An empty expression means "every row".
class SqlExpr {
public:
    SqlExpr() = default;
    SqlExpr(QString sql, QVariantList args);

    [[nodiscard]] bool isEmpty() const noexcept { return m_sql.isEmpty(); }
    [[nodiscard]] const QString& sql() const noexcept { return m_sql; }
    [[nodiscard]] const QVariantList& args() const noexcept { return m_args; }

    // A condition that no row meets (an IN over an empty list).
    [[nodiscard]] static SqlExpr never();

    friend SqlExpr operator&&(const SqlExpr& left, const SqlExpr& right);
    friend SqlExpr operator||(const SqlExpr& left, const SqlExpr& right);
    friend SqlExpr operator!(const SqlExpr& operand);

private:
    QString m_sql;
    QVariantList m_args;
};
