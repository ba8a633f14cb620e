/*
 * Checks how the push notification service registers a device and, above all, how it lets go of
 * the message subscriptions it holds. Recording subscriptions write the start and end of their
 * cancellation into a shared journal, whose order shows whether they ran one after another. The
 * tests then end the service by dispose() or by destroying it, and compare the journal and the
 * remaining count. A fake backend stands behind the device repository to show that no request is
 * sent.
 */
#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "core/push/push_message_subscription.h"
#include "features/notifications/application/push_notification_service.h"
#include "features/notifications/data/user_device_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// What the subscriptions saw, in order: "start:<name>" and "end:<name>" around each cancellation.
using Journal = std::shared_ptr<QStringList>;

class RecordingSubscription : public PushMessageSubscription {
public:
    RecordingSubscription(QString name, Journal journal, bool fails = false)
        : m_name(std::move(name))
        , m_journal(std::move(journal))
        , m_fails(fails)
    {
    }

    // Hands copies to a static coroutine instead of using members after a wait. The copies live in
    // the coroutine itself, so a cancellation under way can finish even when the subscription has
    // been destroyed.
    QCoro::Task<> cancel() override { return cancelLater(m_name, m_journal, m_fails); }

private:
    // Takes a while, like a real source letting go.
    static QCoro::Task<> cancelLater(QString name, Journal journal, bool fails)
    {
        journal->append(QStringLiteral("start:") + name);
        // The pause gives others a chance to run. Cancelled side by side, a second "start" would
        // land before the first "end".
        co_await QCoro::sleepFor(20ms);
        journal->append(QStringLiteral("end:") + name);
        // Thrown after the end is recorded, so a failing cancellation leaves the same two entries
        // as a good one.
        if (fails) {
            throw StateFailure(QStringLiteral("cannot cancel ") + name);
        }
    }

    QString m_name;
    Journal m_journal;
    bool m_fails;
};

} // namespace

class PushNotificationServiceTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<AppLogController> m_log;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<UserDeviceRepository> m_devices;
    int m_inboxRefreshes = 0;
    // Declared last and so destroyed first: it uses the repository and a callback that counts in
    // m_inboxRefreshes.
    std::unique_ptr<PushNotificationService> m_push;

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_log = std::make_unique<AppLogController>();
        m_client = std::make_unique<ApiClient>(QUrl(m_backend->baseUrl()), m_log.get());
        m_devices = std::make_unique<UserDeviceRepository>(*m_client);
        // One test object serves all the tests, so the counter has to be set back for each.
        m_inboxRefreshes = 0;
        m_push = std::make_unique<PushNotificationService>(*m_devices, [this] { ++m_inboxRefreshes; });
    }
    void cleanup()
    {
        // Taken down in order of use: service, repository, client, and the log last, since the
        // client holds a plain pointer to it.
        m_push.reset();
        m_devices.reset();
        m_client.reset();
        m_backend.reset();
        m_log.reset();
    }

    void registrationAndRevocationCompleteAtOnceWithoutRequests()
    {
        QCoro::Task<> registration = m_push->registerDeviceForActiveSession();
        // Ready before any await means that the task ran to its end without pausing.
        QVERIFY(registration.isReady());
        testsupport::await(std::move(registration));
        QCoro::Task<> revocation = m_push->revokeRegistration();
        QVERIFY(revocation.isReady());
        testsupport::await(std::move(revocation));

        // Gives a request or refresh that was merely queued the chance to show up before the
        // checks.
        testsupport::drainEvents();
        QVERIFY(m_backend->requests().isEmpty());
        QCOMPARE(m_inboxRefreshes, 0);
    }

    void disposingWithoutSubscriptionsCompletesAtOnce()
    {
        QCOMPARE(m_push->subscriptionCount(), 0);
        QCoro::Task<> disposal = m_push->dispose();
        QVERIFY(disposal.isReady());
        testsupport::await(std::move(disposal));
    }

    void disposingCancelsEverySubscriptionInTurn()
    {
        auto journal = std::make_shared<QStringList>();
        m_push->holdSubscription(std::make_shared<RecordingSubscription>("messages", journal));
        m_push->holdSubscription(std::make_shared<RecordingSubscription>("opened", journal));
        m_push->holdSubscription(std::make_shared<RecordingSubscription>("token", journal));
        QCOMPARE(m_push->subscriptionCount(), 3);

        testsupport::await(m_push->dispose());

        QCOMPARE(*journal, (QStringList{"start:messages", "end:messages", "start:opened", "end:opened", "start:token",
                                        "end:token"}));
        QCOMPARE(m_push->subscriptionCount(), 0);
        // Nothing is cancelled twice.
        testsupport::await(m_push->dispose());
        // Three subscriptions with two entries each make 6; a second cancellation would add more.
        QCOMPARE(journal->size(), 6);
    }

    void oneFailedCancellationDoesNotKeepTheOthers()
    {
        auto journal = std::make_shared<QStringList>();
        // The failing one comes first, so the entries of "second" prove that the work went on
        // after the failure.
        m_push->holdSubscription(std::make_shared<RecordingSubscription>("first", journal, true));
        m_push->holdSubscription(std::make_shared<RecordingSubscription>("second", journal));

        // The failure still reaches the caller, but only after the others have been cancelled and
        // the service holds none.
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(m_push->dispose()));
        QCOMPARE(*journal, (QStringList{"start:first", "end:first", "start:second", "end:second"}));
        QCOMPARE(m_push->subscriptionCount(), 0);
    }

    void releasingTheServiceCancelsWhatItStillHolds()
    {
        auto journal = std::make_shared<QStringList>();
        m_push->holdSubscription(std::make_shared<RecordingSubscription>("messages", journal));
        // Destroyed without dispose(). The cancellation pauses for 20 ms and so ends after the
        // service is gone, which is why the journal is checked with retries.
        m_push.reset();
        QTRY_COMPARE(*journal, (QStringList{"start:messages", "end:messages"}));
    }
};

QTEST_GUILESS_MAIN(PushNotificationServiceTest)
#include "push_notification_service_test.moc"
