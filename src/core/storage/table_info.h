#pragma once

#include <QString>
#include <QStringList>

// The shape of one table as the statements need it: name, columns in their declared order (rows
// are bound and read in this order), the primary key and the statement that creates the table.
struct TableInfo {
    QString name;
    QStringList columns;
    QStringList primaryKey;
    QString createStatement;
};
