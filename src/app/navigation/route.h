#pragma once

#include "app/navigation/result_completer.h"
#include "app/navigation/route_settings.h"
#include "core/logging/navigator_route.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

// One full-window page of the navigator's stack: the settings it was opened with and its page
// widget. The navigator owns the route and its page; the route's result completes when the route
// leaves the stack (with the value given to pop, or nothing when it was removed or replaced).
class Route : public QObject, public NavigatorRoute {
    Q_OBJECT
public:
    // Takes ownership of `page`.
    Route(RouteSettings settings, QWidget* page);
    ~Route() override;

    [[nodiscard]] QString name() const override { return m_settings.name; }
    [[nodiscard]] QVariant argument() const override { return m_settings.argument; }
    [[nodiscard]] const RouteSettings& settings() const noexcept { return m_settings; }

    [[nodiscard]] QWidget* page() const { return m_page; }
    // Gives the route a new page and returns the old one, which the caller now owns.
    [[nodiscard]] QWidget* swapPage(QWidget* page);

    [[nodiscard]] ResultCompleter& completer() noexcept { return m_completer; }

    // The route whose page holds `widget` (the screen asking for its own route), or null.
    [[nodiscard]] static Route* of(const QWidget* widget);

private:
    RouteSettings m_settings;
    QPointer<QWidget> m_page;
    ResultCompleter m_completer;
};
