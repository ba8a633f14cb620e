#pragma once

#include <QString>
#include <QVariant>

// The name and argument a route was opened with. The first page of the navigator has no name.
struct RouteSettings {
    QString name;
    QVariant argument;
};
