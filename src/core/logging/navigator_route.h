#pragma once

#include <QString>
#include <QVariant>

// What the log feed and route listeners need to know of a route of the navigator: its name and
// argument as given at navigation. The navigator's own route type implements it; keeping this in
// core lets the log feed observe navigation without depending on the widgets layer.
class NavigatorRoute {
public:
    virtual ~NavigatorRoute() = default;

    // Empty for the first page of the navigator, which is pushed without a name.
    [[nodiscard]] virtual QString name() const = 0;
    [[nodiscard]] virtual QVariant argument() const = 0;
};
