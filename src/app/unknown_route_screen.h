#pragma once

#include <QWidget>

// The page of a route name the router does not know, or of a route that needs an integer id and
// was opened without one: a plain page with "Неизвестный маршрут" in its centre.
class UnknownRouteScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnknownRouteScreen(QWidget* parent = nullptr);

    static const QString text;
};
