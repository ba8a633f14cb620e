#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class PushMessageSubscription;
class UserDeviceRepository;

// The one place through which the program asks for push delivery of notifications to this machine
// (pushNotificationServiceProvider). The root screen registers the device when a new user's session
// becomes active; sign-out revokes the registration.
//
// The desktop program receives no push messages: both operations complete at once without any
// request, no device token is obtained and no message source is attached. What stays is the shape a
// delivery would plug into: the device repository, the inbox refresh action to run when a message
// arrives, and the held message subscriptions, cancelled when the service is disposed.
class PushNotificationService {
public:
    // Invalidates the notification inbox so that its observers reload it.
    using InboxRefresh = std::function<void()>;

    PushNotificationService(UserDeviceRepository& devices, InboxRefresh refreshInbox);
    // Subscriptions still held (dispose was not awaited) are cancelled in the background.
    ~PushNotificationService();

    PushNotificationService(const PushNotificationService&) = delete;
    PushNotificationService& operator=(const PushNotificationService&) = delete;

    // Registers this machine for the signed-in user. Completes at once; nothing to register here.
    QCoro::Task<> registerDeviceForActiveSession();
    // Withdraws this machine's registration before sign-out. Completes at once.
    QCoro::Task<> revokeRegistration();

    // Cancels every held subscription (the composition root's disposal).
    QCoro::Task<> dispose();

    // Keeps a subscription until disposal; for the message sources of a push delivery.
    void holdSubscription(std::shared_ptr<PushMessageSubscription> subscription);
    [[nodiscard]] qsizetype subscriptionCount() const noexcept { return m_subscriptions.size(); }

private:
    // Forgets the device token and cancels the held subscriptions one after another.
    QCoro::Task<> cancelSubscriptions();
    // Cancels each in turn, awaiting each; all are asked even when one fails, whose failure is then
    // rethrown. Holds the subscriptions itself, so it may outlive the service.
    static QCoro::Task<> cancelEach(QList<std::shared_ptr<PushMessageSubscription>> subscriptions);

    UserDeviceRepository* m_devices;
    InboxRefresh m_refreshInbox;
    QList<std::shared_ptr<PushMessageSubscription>> m_subscriptions;
    // Whether a registration with the backend was made, and the device token it was made with.
    bool m_registered = false;
    std::optional<QString> m_deviceToken;
};
