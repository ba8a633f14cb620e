#pragma once

#include <qcoro/qcorotask.h>

// A subscription to a sequence of incoming push messages (foreground messages, opened messages,
// token refreshes), held by PushNotificationService until it is disposed.
class PushMessageSubscription {
public:
    virtual ~PushMessageSubscription() = default;
    // Stops the deliveries; completes when the source has let go.
    virtual QCoro::Task<> cancel() = 0;
};
