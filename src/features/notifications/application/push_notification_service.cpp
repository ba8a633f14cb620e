/*
 * Owns the message subscriptions handed to it and cancels them on disposal or, failing that, on
 * destruction. Both paths move the list out of the member before cancelling, so no subscription is
 * cancelled by both. Registering and revoking finish without doing anything.
 */
#include "features/notifications/application/push_notification_service.h"

#include "core/async/detached.h"
#include "core/push/push_message_subscription.h"
#include "features/notifications/data/user_device_repository.h"

PushNotificationService::PushNotificationService(UserDeviceRepository& devices, InboxRefresh refreshInbox)
    : m_devices(&devices)
    , m_refreshInbox(std::move(refreshInbox))
{
}

PushNotificationService::~PushNotificationService()
{
    if (!m_subscriptions.isEmpty()) {
        runDetached(cancelEach(std::exchange(m_subscriptions, {})));
    }
}

QCoro::Task<> PushNotificationService::registerDeviceForActiveSession()
{
    co_return;
}

QCoro::Task<> PushNotificationService::revokeRegistration()
{
    co_return;
}

QCoro::Task<> PushNotificationService::dispose()
{
    return cancelSubscriptions();
}

void PushNotificationService::holdSubscription(std::shared_ptr<PushMessageSubscription> subscription)
{
    // Null is dropped here because cancelEach dereferences each entry without a check.
    if (subscription) {
        m_subscriptions.append(std::move(subscription));
    }
}

QCoro::Task<> PushNotificationService::cancelSubscriptions()
{
    m_deviceToken.reset();
    // Taken out before the first cancellation: a second disposal, or the destructor, finds nothing
    // left to cancel twice.
    return cancelEach(std::exchange(m_subscriptions, {}));
}

QCoro::Task<> PushNotificationService::cancelEach(QList<std::shared_ptr<PushMessageSubscription>> subscriptions)
{
    std::exception_ptr failure;
    for (const auto& subscription : subscriptions) {
        try {
            co_await subscription->cancel();
        } catch (...) {
            // Only the first failure is kept: if the second and third of three subscriptions
            // throw, all three are asked and the second's exception reaches the caller.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
