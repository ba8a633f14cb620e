#pragma once

#include "core/storage/insert_mode.h"
#include "core/storage/sql_assignment.h"
#include "core/storage/sql_expr.h"
#include "core/storage/sql_order.h"
#include "core/storage/sql_row.h"
#include "core/storage/table_info.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class DatabaseConnection;

// The typed statements of the program's tables, run synchronously on the database worker.
// `AppDatabase::transaction` hands one to a body that runs several statements atomically; the
// single-statement operations of AppDatabase use one as well. `Table` is a table class such as
// PendingSyncCommandsTable. Failures are thrown as DatabaseException.
class Transaction {
public:
    explicit Transaction(DatabaseConnection& connection);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Rows matching `where` (every row when empty), sorted by `orderBy`, at most `limit`.
    template <typename Table>
    QList<typename Table::Row> select(const SqlExpr& where = {}, const QList<SqlOrder>& orderBy = {},
                                      std::optional<int> limit = std::nullopt)
    {
        QList<typename Table::Row> rows;
        selectRows(Table::info(), where, orderBy, limit, [&rows](const SqlRow& row) { rows.append(Table::read(row)); });
        return rows;
    }

    // The one row matching `where`, or nothing; more than one match is a StateFailure.
    template <typename Table> std::optional<typename Table::Row> selectOne(const SqlExpr& where)
    {
        QList<typename Table::Row> rows = select<Table>(where, {}, 2);
        checkAtMostOne(Table::info(), rows.size());
        if (rows.isEmpty()) {
            return std::nullopt;
        }
        return std::move(rows.first());
    }

    // Inserts a row; true when a row was written (false only for an ignored duplicate).
    template <typename Table> bool insert(const typename Table::Row& row, InsertMode mode = InsertMode::Plain)
    {
        return insertRow(Table::info(), Table::values(row), mode) > 0;
    }

    // Sets the given columns on the rows matching `where`; returns how many rows changed.
    template <typename Table> int update(const QList<SqlAssignment>& assignments, const SqlExpr& where)
    {
        return updateRows(Table::info(), assignments, where);
    }

    // Deletes the rows matching `where` (every row when empty); returns how many went.
    template <typename Table> int remove(const SqlExpr& where) { return removeRows(Table::info(), where); }

    // The tables that statements of this transaction changed, each once.
    [[nodiscard]] const QStringList& writtenTables() const noexcept { return m_writtenTables; }

private:
    void selectRows(const TableInfo& table, const SqlExpr& where, const QList<SqlOrder>& orderBy,
                    std::optional<int> limit, const std::function<void(const SqlRow&)>& onRow);
    int insertRow(const TableInfo& table, const QVariantList& values, InsertMode mode);
    int updateRows(const TableInfo& table, const QList<SqlAssignment>& assignments, const SqlExpr& where);
    int removeRows(const TableInfo& table, const SqlExpr& where);
    void noteWrite(const TableInfo& table, int changes);
    static void checkAtMostOne(const TableInfo& table, qsizetype count);

    DatabaseConnection& m_connection;
    QStringList m_writtenTables;
};
