#pragma once

// A screen that wants to know when its page route is covered, uncovered or left. It subscribes
// through AppNavigatorObserver for its own route and must unsubscribe before it is destroyed.
class RouteAware {
public:
    virtual ~RouteAware() = default;

    // The route was pushed (told once, when the listener subscribes).
    virtual void didPush() {}
    // The route above this one was popped: this route is visible again.
    virtual void didPopNext() {}
    // Another route was pushed above this one.
    virtual void didPushNext() {}
    // This route was popped.
    virtual void didPop() {}
};
