/*
 * Covers the basic contract of the scope: it keeps the configuration it was given, hands out one
 * log controller and one navigator observer, and stops creating services once disposed. The
 * observer and the log are tested together, since a navigation reported to the former has to show
 * up as an entry in the latter. After disposal both objects can still be called, but the feed no
 * longer grows.
 */
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "core/logging/app_navigator_observer.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// The smallest route the observer can be given: a name and an invalid argument. The tests keep it
// on the stack and pass its address, so it has to live until the call is over.
struct NamedRoute : NavigatorRoute {
    explicit NamedRoute(QString routeName)
        : routeName(std::move(routeName))
    {
    }
    QString name() const override { return routeName; }
    QVariant argument() const override { return {}; }
    QString routeName;
};
} // namespace

class AppScopeTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    AppConfig config() const { return AppConfig::inFolder(QStringLiteral("http://127.0.0.1:9/api"), m_dir.path()); }

private Q_SLOTS:
    void keepsItsConfiguration()
    {
        AppScope scope(config());
        QCOMPARE(scope.config().apiBaseUrl, QStringLiteral("http://127.0.0.1:9/api"));
        QCOMPARE(scope.config().databasePath, m_dir.filePath(QStringLiteral("emberhall.sqlite")));
        QCOMPARE(scope.config().preferencesPath, m_dir.filePath(QStringLiteral("preferences.ini")));
    }

    void eachServiceIsCreatedOnceAtFirstUse()
    {
        AppScope scope(config());
        AppLogController& log = scope.appLogControllerProvider();
        QCOMPARE(&scope.appLogControllerProvider(), &log);
        AppNavigatorObserver& observer = scope.appNavigatorObserverProvider();
        QCOMPARE(&scope.appNavigatorObserverProvider(), &observer);
    }

    void theObserverWritesToTheScopesLogFeed()
    {
        AppScope scope(config());
        // The home route has an empty name, which the log line shows as [home].
        NamedRoute home{QString()};
        NamedRoute wizard{QStringLiteral("/characters/wizard")};
        scope.appNavigatorObserverProvider().didPush(&wizard, &home);
        testsupport::drainEvents();
        const AppLogEntry& last = scope.appLogControllerProvider().state().last();
        // Reads as the pushed route first and the one below it after the arrow:
        // "/characters/wizard" pushed over the unnamed route.
        QCOMPARE(last.message, QStringLiteral("nav.push /characters/wizard <= [home]"));
        QCOMPARE(last.kind, AppLogKind::navigation);
    }

    void disposalStopsTheLogFeed()
    {
        AppScope scope(config());
        AppLogController& log = scope.appLogControllerProvider();
        AppNavigatorObserver& observer = scope.appNavigatorObserverProvider();
        scope.dispose();
        QVERIFY(scope.isDisposed());
        QVERIFY(log.isDisposed());

        NamedRoute route{QStringLiteral("/lobbies")};
        observer.didPush(&route, nullptr); // written nowhere, and no failure
        log.add(QStringLiteral("late line"), AppLogKind::error);
        testsupport::drainEvents();
        // Neither the push to "/lobbies" nor the late line may add to the feed; if both were
        // recorded, the size would be larger by two.
        QCOMPARE(log.state().size(), 3);
        // Services created before stay reachable; none is created afresh.
        QCOMPARE(&scope.appLogControllerProvider(), &log);
        scope.dispose(); // a second disposal does nothing
    }

    void noServiceIsCreatedAfterDisposal()
    {
        AppScope scope(config());
        scope.dispose();
        // Nothing was requested before the disposal, so there is no earlier controller to return,
        // unlike in the test above.
        QVERIFY_THROWS_EXCEPTION(StateFailure, scope.appLogControllerProvider());
    }

    void defaultsPointAtTheUsersFolders()
    {
        const AppConfig defaults = AppConfig::defaults();
        // QStringLiteral needs a literal, so the macro has to expand to a quoted string.
        QCOMPARE(defaults.apiBaseUrl, QStringLiteral(EMBERHALL_DEFAULT_API_BASE_URL));
        // The folder differs from machine to machine, so only the file name with its leading
        // separator is compared.
        QVERIFY(defaults.databasePath.endsWith(QStringLiteral("/emberhall.sqlite")));
        QVERIFY(!defaults.preferencesPath.isEmpty());
    }
};

QTEST_GUILESS_MAIN(AppScopeTest)
#include "app_scope_test.moc"
