#pragma once

#include <QString>
#include <QVariantList>

// One `column = value` of an UPDATE, with its bound values. Made by TableColumn::set() and the
// like. (A constructor rather than an aggregate; see PendingSyncCommand.)
struct SqlAssignment {
    SqlAssignment(QString text, QVariantList values)
        : sql(std::move(text))
        , args(std::move(values))
    {
    }

    QString sql;
    QVariantList args;
};
