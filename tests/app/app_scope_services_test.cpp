/*
 * Exercises the application scope as the place where services are made and shared. The tests ask
 * its providers twice and compare addresses, await the stores that open asynchronously, save a
 * session in one scope and load it in another, and dispose of a scope to see what still answers.
 * They share one temporary folder, so files written by one test are there for the following ones.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "core/storage/api_snapshot_store.h"
#include "core/storage/app_database.h"
#include "core/storage/data_protector_factory.h"
#include "core/storage/live_query.h"
#include "core/storage/pending_sync_command.h"
#include "core/storage/preferences_store.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_queue_store.h"
#include "features/auth/application/auth_bootstrap.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "features/notifications/application/push_notification_service.h"
#include "features/notifications/data/user_device_repository.h"
#include "support/await_task.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The services of the composition root: each created once at its first use, wired to the
// configuration, and released at disposal.
class AppScopeServicesTest : public QObject {
    Q_OBJECT

private:
    // This folder lives as long as the test object, and QtTest runs the slots in the order of
    // their declaration. The first test expects that no session is stored, so it has to stay ahead
    // of the one that saves a session here.
    QTemporaryDir m_dir;

    AppConfig config() const { return AppConfig::inFolder(QStringLiteral("http://127.0.0.1:9/api"), m_dir.path()); }

private Q_SLOTS:
    void eachServiceIsCreatedOnceAtFirstUse()
    {
        AppScope scope(config());
        // The providers return references, so equal addresses prove that the second call handed
        // out the same object and not an equal copy.
        QCOMPARE(&scope.apiClientProvider(), &scope.apiClientProvider());
        QCOMPARE(scope.apiClientProvider().baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/api")));
        QCOMPARE(&scope.appDatabaseProvider(), &scope.appDatabaseProvider());
        QCOMPARE(scope.appDatabaseProvider().filePath(), config().databasePath);
        QCOMPARE(&scope.apiSnapshotStoreProvider(), &scope.apiSnapshotStoreProvider());
        QCOMPARE(&scope.authRepositoryProvider(), &scope.authRepositoryProvider());
        QCOMPARE(&scope.authControllerProvider(), &scope.authControllerProvider());
        QCOMPARE(&scope.authBootstrapProvider(), &scope.authBootstrapProvider());
        // The bootstrap restores at once; with nothing stored it ends signed out.
        QTRY_VERIFY(!scope.authBootstrapProvider().state().isLoading());
        // Loading can also end in an error. This check tells a finished restore from a failed one
        // before the absence of a session is taken as the result.
        QVERIFY(scope.authBootstrapProvider().state().hasData());
        QVERIFY(!scope.authControllerProvider().session());
        QCOMPARE(&scope.userDeviceRepositoryProvider(), &scope.userDeviceRepositoryProvider());
        QCOMPARE(&scope.pushNotificationServiceProvider(), &scope.pushNotificationServiceProvider());
        QCOMPARE(&scope.syncQueueStoreProvider(), &scope.syncQueueStoreProvider());
        QCOMPARE(&scope.syncApiProvider(), &scope.syncApiProvider());
        QCOMPARE(&scope.syncQueueProvider(), &scope.syncQueueProvider());
        QCOMPARE(&scope.syncQueueEntriesProvider(), &scope.syncQueueEntriesProvider());
    }

    void asynchronousStoresAreShared()
    {
        AppScope scope(config());
        const auto first = testsupport::await(scope.sharedPreferencesProvider());
        const auto second = testsupport::await(scope.sharedPreferencesProvider());
        QVERIFY(first);
        // Both awaits must yield pointers to one object; two separate objects over the same file
        // would fail here.
        QCOMPARE(first.get(), second.get());
        QCOMPARE(first->filePath(), config().preferencesPath);
        const auto store = testsupport::await(scope.authSessionStoreProvider());
        QVERIFY(store);
        // The first pair of parentheses fetches the loader and the second one calls it to get a
        // task. The loader has to lead to the store the scope already holds.
        QCOMPARE(testsupport::await(scope.authSessionStoreLoader()()).get(), store.get());
    }

    // The stored session is protected with the configured key, and never written readable.
    void theSessionIsStoredProtectedWithTheConfiguredKey()
    {
        {
            // The inner block destroys this scope before the file is read. What is checked below
            // is therefore what reached the disk, not a value still held in memory.
            AppScope scope(config());
            const auto store = testsupport::await(scope.authSessionStoreProvider());
            testsupport::await(store->save(AuthSession{QStringLiteral("secret-token"), QStringLiteral("1"),
                                                       QStringLiteral("Ada"), QStringLiteral("ada@example.test")}));
        }
        QVERIFY(QFile::exists(config().dataProtectorKeyPath));
        QFile prefs(config().preferencesPath);
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        // The raw bytes are searched, whatever the format of the file, so the plain token must not
        // appear under any key.
        QVERIFY(!prefs.readAll().contains("secret-token"));

        // A new scope has nothing in memory, so the token can only come back if the same key file
        // opens the stored value.
        AppScope again(config());
        const auto store = testsupport::await(again.authSessionStoreProvider());
        const std::optional<AuthSession> loaded = testsupport::await(store->load());
        QVERIFY(loaded);
        QCOMPARE(loaded->token, QStringLiteral("secret-token"));
    }

    // A configuration that names no key file gets no protector at all, rather than the user's key.
    void aConfigurationWithoutAKeyPathFailsTheSessionStore()
    {
        // From here QStandardPaths answers with separate test locations. The switch applies to the
        // whole process and is turned off again at the end of the test.
        QStandardPaths::setTestModeEnabled(true);
        AppConfig withoutKey = config();
        withoutKey.dataProtectorKeyPath.clear();
        {
            AppScope scope(withoutKey);
            try {
                (void)testsupport::await(scope.authSessionStoreProvider());
                QFAIL("the session store opened without a key file path");
            } catch (const StateFailure& failure) {
                QCOMPARE(failure.text(), QStringLiteral("Bad state: The data protection has no key file path."));
            }
        }
        // Looked at after the scope is gone: the failed attempt must not have created a key file
        // at the default place either.
        QVERIFY(!QFile::exists(DataProtectorFactory::defaultKeyFilePath()));
        QStandardPaths::setTestModeEnabled(false);
    }

    void disposalClosesTheDatabaseAndRefusesNewServices()
    {
        AppScope scope(config());
        AppDatabase& database = scope.appDatabaseProvider();
        // A first successful call shows that the database works, so the same call failing later is
        // due to the disposal.
        testsupport::await(database.clearPrivateData());
        scope.pushNotificationServiceProvider();
        scope.dispose();
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(database.clearPrivateData()));
        // This provider was not used before the disposal, so it would have to create its service
        // now and must throw. The database below was created earlier, so its provider still
        // returns the same, though closed, object.
        QVERIFY_THROWS_EXCEPTION(StateFailure, scope.syncQueueStoreProvider());
        QCOMPARE(&scope.appDatabaseProvider(), &database);
        // Pending events run while the scope still exists, so work left over from the disposal
        // does not meet destroyed services.
        testsupport::drainEvents();
    }
};

QTEST_MAIN(AppScopeServicesTest)
#include "app_scope_services_test.moc"
