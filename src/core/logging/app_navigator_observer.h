#pragma once

#include "core/logging/navigator_observer.h"
#include "core/logging/route_aware.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

class AppLogController;

// The one observer of the navigator: writes every push, pop and replace to the log feed and keeps
// the route listeners of the screens. It reaches the log feed through an accessor each time it logs,
// so it never holds on to a released controller; a null answer means "nowhere to log".
class AppNavigatorObserver : public NavigatorObserver {
public:
    using LogAccess = std::function<AppLogController*()>;

    explicit AppNavigatorObserver(LogAccess logAccess);

    void didPush(NavigatorRoute* route, NavigatorRoute* previous) override;
    void didPop(NavigatorRoute* route, NavigatorRoute* previous) override;
    void didReplace(NavigatorRoute* newRoute, NavigatorRoute* oldRoute) override;
    void didRemove(NavigatorRoute* route, NavigatorRoute* previous) override;

    // Registers `listener` for `route` and tells it didPush; a second subscription for the same
    // route does nothing.
    void subscribe(RouteAware* listener, NavigatorRoute* route);
    // Forgets `listener` for every route.
    void unsubscribe(RouteAware* listener);
    [[nodiscard]] bool isSubscribed(const RouteAware* listener, const NavigatorRoute* route) const;

    // "[home]" for a route without a name (the first page) or no route at all.
    [[nodiscard]] static QString routeLabel(const NavigatorRoute* route);

private:
    void log(const QString& action, const NavigatorRoute* current, const NavigatorRoute* previous) const;
    void tell(const NavigatorRoute* route, void (RouteAware::*event)());
    void forget(const NavigatorRoute* route);

    LogAccess m_logAccess;
    // Listeners per route, in the order they subscribed.
    std::map<const NavigatorRoute*, std::vector<RouteAware*>> m_listeners;
};
