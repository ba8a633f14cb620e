#include "core/storage/transaction.h"

#include "core/errors/app_exception.h"
#include "core/storage/database_connection.h"

#include <QHash>

namespace {

QString whereClause(const SqlExpr& where)
{
    return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.sql();
}

// The INSERT text depends only on the table and the mode, so it is built once per pair.
QString insertStatement(const TableInfo& table, InsertMode mode)
{
    QStringList marks;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        marks.append(QStringLiteral("?"));
    }
    QString sql = mode == InsertMode::OrIgnore ? QStringLiteral("INSERT OR IGNORE INTO ") : QStringLiteral("INSERT INTO ");
    sql += table.name + QStringLiteral(" (") + table.columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (mode == InsertMode::OrUpdate) {
        QStringList updates;
        for (const QString& column : table.columns) {
            if (!table.primaryKey.contains(column)) {
                updates.append(column + QStringLiteral(" = excluded.") + column);
            }
        }
        sql += QStringLiteral(" ON CONFLICT (") + table.primaryKey.join(QStringLiteral(", ")) + QLatin1Char(')');
        sql += updates.isEmpty() ? QStringLiteral(" DO NOTHING")
                                 : QStringLiteral(" DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    }
    return sql;
}

} // namespace

Transaction::Transaction(DatabaseConnection& connection)
    : m_connection(connection)
{
}

void Transaction::selectRows(const TableInfo& table, const SqlExpr& where, const QList<SqlOrder>& orderBy,
                             std::optional<int> limit, const std::function<void(const QSqlQuery&)>& onRow)
{
    // "SELECT <every column> FROM <table>" is the same for every read of a table.
    thread_local QHash<QString, QString> selectHeads;
    auto head = selectHeads.find(table.name);
    if (head == selectHeads.end()) {
        head = selectHeads.insert(table.name, QStringLiteral("SELECT ") + table.columns.join(QStringLiteral(", ")) +
                                                  QStringLiteral(" FROM ") + table.name);
    }
    QString sql = head.value() + whereClause(where);
    if (!orderBy.isEmpty()) {
        QStringList terms;
        for (const SqlOrder& order : orderBy) {
            terms.append(order.column + (order.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
        }
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    QVariantList args = where.args();
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        args.append(QVariant(static_cast<qlonglong>(*limit)));
    }
    m_connection.select(sql, args, onRow);
}

int Transaction::insertRow(const TableInfo& table, const QVariantList& values, InsertMode mode)
{
    thread_local QHash<QString, QString> statements;
    const QString key = table.name + QLatin1Char('/') + QString::number(int(mode));
    auto it = statements.find(key);
    if (it == statements.end()) {
        it = statements.insert(key, insertStatement(table, mode));
    }
    const int changes = m_connection.execute(it.value(), values);
    noteWrite(table, changes);
    return changes;
}

int Transaction::updateRows(const TableInfo& table, const QList<SqlAssignment>& assignments, const SqlExpr& where)
{
    if (assignments.isEmpty()) {
        throw ArgumentFailure(QStringLiteral("assignments"), QStringLiteral("An update needs at least one column."));
    }
    QStringList sets;
    QVariantList args;
    for (const SqlAssignment& assignment : assignments) {
        sets.append(assignment.sql);
        args.append(assignment.args);
    }
    args.append(where.args());
    const int changes = m_connection.execute(
        QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
            whereClause(where),
        args);
    noteWrite(table, changes);
    return changes;
}

int Transaction::removeRows(const TableInfo& table, const SqlExpr& where)
{
    const int changes = m_connection.execute(QStringLiteral("DELETE FROM ") + table.name + whereClause(where),
                                             where.args());
    noteWrite(table, changes);
    return changes;
}

void Transaction::noteWrite(const TableInfo& table, int changes)
{
    // A statement that changed nothing (an ignored duplicate, a delete of a missing row) does not
    // wake the live queries of its table.
    if (changes > 0 && !m_writtenTables.contains(table.name)) {
        m_writtenTables.append(table.name);
    }
}

void Transaction::checkAtMostOne(const TableInfo& table, qsizetype count)
{
    if (count > 1) {
        throw StateFailure(QStringLiteral("Expected at most one row of %1, found several.").arg(table.name));
    }
}
