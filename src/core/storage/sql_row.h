#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

// The current row of a query while the database worker steps through its result: typed reads of
// its columns, by position (the order of the SELECT). Only valid inside the callback that received
// it; the next step of the statement replaces the row.
class SqlRow {
public:
    explicit SqlRow(sqlite3_stmt* statement) noexcept
        : m_statement(statement)
    {
    }

    [[nodiscard]] int columnCount() const;
    [[nodiscard]] bool isNull(int column) const;
    // The column as an integer; NULL reads as 0, text and reals as SQLite converts them.
    [[nodiscard]] qint64 integer(int column) const;
    [[nodiscard]] double real(int column) const;
    // The column as text; NULL reads as a null QString.
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] QByteArray blob(int column) const;
    // The column with the type SQLite holds it in: qlonglong, double, QString, QByteArray, or an
    // invalid QVariant for NULL.
    [[nodiscard]] QVariant value(int column) const;

private:
    sqlite3_stmt* m_statement;
};
