#pragma once

#include "core/logging/navigator_route.h"

// Told by the navigator after each change of its route stack. The routes are valid only during the
// call: a popped or removed route is destroyed afterwards.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;

    // `route` is now on top; `previous` is the route below it (null for the first route).
    virtual void didPush(NavigatorRoute* route, NavigatorRoute* previous) = 0;
    // `route` left the stack; `previous` is the route now on top (null when the stack is empty).
    virtual void didPop(NavigatorRoute* route, NavigatorRoute* previous) = 0;
    // `newRoute` took the place of `oldRoute`.
    virtual void didReplace(NavigatorRoute* newRoute, NavigatorRoute* oldRoute) = 0;
    // `route` was taken out of the stack without being popped (clear-and-push); `previous` is the
    // route that was below it.
    virtual void didRemove(NavigatorRoute* route, NavigatorRoute* previous) {}
};
