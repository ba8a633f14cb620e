#pragma once

#include <QString>

// One term of an ORDER BY: a column name of the program's own tables and its direction. Made by
// TableColumn::ascending() and descending(). (A constructor rather than an aggregate; see
// PendingSyncCommand.)
struct SqlOrder {
    SqlOrder(QString columnName, bool descendingOrder)
        : column(std::move(columnName))
        , descending(descendingOrder)
    {
    }

    QString column;
    bool descending = false;
};
