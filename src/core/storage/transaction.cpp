/*
 * Turns typed table operations into SQL text plus a separate list of bound values, and runs them
 * on the connection passed in. Reads go through selectRows, which hands each row to a callback;
 * inserts, updates and deletes go through execute, and their change count decides whether
 * noteWrite records the table. SELECT and INSERT texts are cached per thread, so the caches need
 * no lock, while UPDATE and DELETE texts are built on each call. Throughout, the order of the
 * values must match the order of the question marks in the text.
 */
#include "core/storage/transaction.h"

#include "core/errors/app_exception.h"
#include "core/storage/database_connection.h"

#include <QHash>

namespace {

// The leading space lets the result follow a table name directly. An empty condition gives no
// clause at all, so the update or delete using it applies to every row of the table.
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
    QString sql =
        mode == InsertMode::OrIgnore ? QStringLiteral("INSERT OR IGNORE INTO ") : QStringLiteral("INSERT INTO ");
    sql += table.name + QStringLiteral(" (") + table.columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    // For a table t with columns id and name and primary key id, this mode ends in "ON CONFLICT
    // (id) DO UPDATE SET name = excluded.name", where excluded is the row that could not be
    // inserted.
    if (mode == InsertMode::OrUpdate) {
        QStringList updates;
        for (const QString& column : table.columns) {
            // Key columns already hold the same values in both rows on a conflict, so they are not
            // set again. If the key covers all columns, the list stays empty and DO NOTHING is
            // used, since SET needs at least one term.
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

// Everything that decides the text of a SELECT: the values are bound separately.
struct SelectShape {
    // Compared and hashed by address, not by content: a TableInfo must stay at one address,
    // unchanged, for as long as a cached text may refer to it.
    const TableInfo* table = nullptr;
    QString where;
    QList<SqlOrder> orderBy;
    // Only the presence of a limit counts. Its number is bound, so limits of 2 and 50 share one
    // text.
    bool limited = false;

    bool operator==(const SelectShape& other) const
    {
        if (table != other.table || limited != other.limited || where != other.where ||
            orderBy.size() != other.orderBy.size()) {
            return false;
        }
        for (qsizetype i = 0; i < orderBy.size(); ++i) {
            if (orderBy[i].column != other.orderBy[i].column || orderBy[i].descending != other.orderBy[i].descending) {
                return false;
            }
        }
        return true;
    }
};

// Must cover no field that operator== ignores, or equal shapes could land in different buckets and
// miss the cache. Each order term is hashed with the previous result as seed, so the sequence of
// terms matters, as it does in the comparison.
size_t qHash(const SelectShape& shape, size_t seed = 0)
{
    size_t hash = qHashMulti(seed, shape.table, shape.where, shape.limited);
    for (const SqlOrder& order : shape.orderBy) {
        hash = qHashMulti(hash, order.column, order.descending);
    }
    return hash;
}

constexpr qsizetype maxCachedTexts = 256;

QString selectStatement(const SelectShape& shape)
{
    QString sql = QStringLiteral("SELECT ") + shape.table->columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM ") + shape.table->name;
    if (!shape.where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + shape.where;
    }
    if (!shape.orderBy.isEmpty()) {
        QStringList terms;
        for (const SqlOrder& order : shape.orderBy) {
            terms.append(order.column + (order.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
        }
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    // This mark comes last in the text, so selectRows has to append the limit after the arguments
    // of the condition.
    if (shape.limited) {
        sql += QStringLiteral(" LIMIT ?");
    }
    return sql;
}

} // namespace

Transaction::Transaction(DatabaseConnection& connection)
    : m_connection(connection)
{
}

void Transaction::selectRows(const TableInfo& table, const SqlExpr& where, const QList<SqlOrder>& orderBy,
                             std::optional<int> limit, const std::function<void(const SqlRow&)>& onRow)
{
    // The text depends only on the shape of the query, not on its values: it is built once per
    // shape. Conditions with lists of varying length have many shapes, so the cache is bounded.
    thread_local QHash<SelectShape, QString> statements;
    SelectShape shape{&table, where.sql(), orderBy, limit.has_value()};
    auto it = statements.constFind(shape);
    if (it == statements.constEnd()) {
        // Once 256 texts are held, the next new shape empties the whole cache. Clearing comes
        // before the insert because it invalidates iterators, and the one returned by insert is
        // used below.
        if (statements.size() >= maxCachedTexts) {
            statements.clear();
        }
        it = statements.insert(shape, selectStatement(shape));
    }
    if (!limit) {
        m_connection.select(it.value(), where.args(), onRow);
        return;
    }
    QVariantList args = where.args();
    args.append(QVariant(static_cast<qlonglong>(*limit)));
    m_connection.select(it.value(), args, onRow);
}

int Transaction::insertRow(const TableInfo& table, const QVariantList& values, InsertMode mode)
{
    // There is at most one entry per table and mode, so this cache needs no size limit.
    thread_local QHash<std::pair<const TableInfo*, int>, QString> statements;
    const std::pair<const TableInfo*, int> key{&table, int(mode)};
    auto it = statements.constFind(key);
    if (it == statements.constEnd()) {
        it = statements.insert(key, insertStatement(table, mode));
    }
    const int changes = m_connection.execute(it.value(), values);
    noteWrite(table, changes);
    return changes;
}

int Transaction::updateRows(const TableInfo& table, const QList<SqlAssignment>& assignments, const SqlExpr& where)
{
    // Without assignments the text would have an empty SET list, so the call is refused before
    // anything reaches SQLite.
    if (assignments.isEmpty()) {
        throw ArgumentFailure(QStringLiteral("assignments"), QStringLiteral("An update needs at least one column."));
    }
    QStringList sets;
    QVariantList args;
    // Texts and values are collected in step, and the values of the condition follow. Setting
    // "name = ?" and "version = version + ?" where "id = ?" binds the name, the increment, then
    // the id. An assignment such as setNull adds text but no value.
    for (const SqlAssignment& assignment : assignments) {
        sets.append(assignment.sql);
        args.append(assignment.args);
    }
    args.append(where.args());
    const int changes = m_connection.execute(QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET ") +
                                                 sets.join(QStringLiteral(", ")) + whereClause(where),
                                             args);
    noteWrite(table, changes);
    return changes;
}

int Transaction::removeRows(const TableInfo& table, const SqlExpr& where)
{
    const int changes =
        m_connection.execute(QStringLiteral("DELETE FROM ") + table.name + whereClause(where), where.args());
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

// selectOne asks for at most two rows, so a count of 2 here means two or more: enough to detect
// ambiguity without reading every match.
void Transaction::checkAtMostOne(const TableInfo& table, qsizetype count)
{
    if (count > 1) {
        throw StateFailure(QStringLiteral("Expected at most one row of %1, found several.").arg(table.name));
    }
}
