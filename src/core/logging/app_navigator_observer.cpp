/*
 * Receives the navigator's stack changes, logs pushes, pops and replacements, and passes pushes
 * and pops on to the listeners of the routes concerned. Listeners are kept in lists keyed by the
 * route's address, so pop, replace and remove each end by erasing the entry of the route that
 * left. Neither routes nor listeners are owned here.
 */
#include "core/logging/app_navigator_observer.h"

#include "core/logging/app_log_controller.h"

#include <algorithm>

AppNavigatorObserver::AppNavigatorObserver(LogAccess logAccess)
    : m_logAccess(std::move(logAccess))
{
}

QString AppNavigatorObserver::routeLabel(const NavigatorRoute* route)
{
    const QString name = route ? route->name() : QString();
    return name.isEmpty() ? QStringLiteral("[home]") : name;
}

void AppNavigatorObserver::log(const QString& action, const NavigatorRoute* current,
                               const NavigatorRoute* previous) const
{
    AppLogController* controller = m_logAccess ? m_logAccess() : nullptr;
    if (!controller) {
        return;
    }
    // Pushing a route named "sheet" over the first page logs "nav.push sheet <= [home]".
    controller->add(action + QLatin1Char(' ') + routeLabel(current) + QStringLiteral(" <= ") + routeLabel(previous),
                    AppLogKind::navigation);
}

void AppNavigatorObserver::didPush(NavigatorRoute* route, NavigatorRoute* previous)
{
    log(QStringLiteral("nav.push"), route, previous);
    if (previous) {
        // Only the covered route is told; listeners of the new one get their didPush from
        // subscribe.
        tell(previous, &RouteAware::didPushNext);
    }
}

void AppNavigatorObserver::didPop(NavigatorRoute* route, NavigatorRoute* previous)
{
    // The line names the route that is visible now first, then the one that left.
    log(QStringLiteral("nav.pop"), previous, route);
    if (previous) {
        tell(previous, &RouteAware::didPopNext);
    }
    // Must come before forget, which erases the entry that tell looks the listeners up in.
    tell(route, &RouteAware::didPop);
    forget(route);
}

void AppNavigatorObserver::didReplace(NavigatorRoute* newRoute, NavigatorRoute* oldRoute)
{
    log(QStringLiteral("nav.replace"), newRoute, oldRoute);
    forget(oldRoute);
}

void AppNavigatorObserver::didRemove(NavigatorRoute* route, NavigatorRoute*)
{
    // A removed route is destroyed right after; its address may be reused by a later route, which
    // must not inherit these listeners.
    forget(route);
}

void AppNavigatorObserver::subscribe(RouteAware* listener, NavigatorRoute* route)
{
    if (!listener || !route) {
        return;
    }
    auto& listeners = m_listeners[route];
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
        return;
    }
    listeners.push_back(listener);
    // Called last, when the listener is already registered: didPush may subscribe or unsubscribe
    // in turn, and `listeners` is not touched after it.
    listener->didPush();
}

void AppNavigatorObserver::unsubscribe(RouteAware* listener)
{
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        auto& listeners = it->second;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
        // A route left without listeners loses its entry. Erasing invalidates the iterator, so the
        // loop goes on from the one that erase returns.
        it = listeners.empty() ? m_listeners.erase(it) : std::next(it);
    }
}

bool AppNavigatorObserver::isSubscribed(const RouteAware* listener, const NavigatorRoute* route) const
{
    const auto it = m_listeners.find(route);
    return it != m_listeners.end() && std::find(it->second.begin(), it->second.end(), listener) != it->second.end();
}

void AppNavigatorObserver::tell(const NavigatorRoute* route, void (RouteAware::*event)())
{
    const auto it = m_listeners.find(route);
    if (it == m_listeners.end()) {
        return;
    }
    // A listener may unsubscribe itself or others while being told: work on a copy and skip the
    // ones that left meanwhile.
    const std::vector<RouteAware*> snapshot = it->second;
    for (RouteAware* listener : snapshot) {
        // Looks the route up in the map anew, so it also holds when the whole entry was erased by
        // an earlier call. A listener added meanwhile is not in the copy and misses this event.
        if (isSubscribed(listener, route)) {
            (listener->*event)();
        }
    }
}

void AppNavigatorObserver::forget(const NavigatorRoute* route)
{
    m_listeners.erase(route);
}
