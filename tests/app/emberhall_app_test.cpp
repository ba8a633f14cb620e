/*
 * Runs the whole application window over an AppScope and checks its first screen, its navigator
 * key and its named routes. Each test gets a new scope and window from init, and cleanup destroys
 * the window before the scope it was built on. The navigation entries in the scope's log serve as
 * a record of the order in which routes were pushed and popped.
 */
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/bootstrap_screen.h"
#include "app/emberhall_app.h"
#include "app/navigation/navigator.h"
#include "app/unknown_route_screen.h"
#include "core/logging/app_log_controller.h"
#include "features/auth/presentation/login_screen.h"
#include "support/await_task.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class EmberhallAppTest : public QObject {
    Q_OBJECT
private:
    // One folder serves every test of this object, so whatever one test stores there is still
    // present for the next one's scope.
    QTemporaryDir m_dir;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<EmberhallApp> m_app;

    QStringList navigationLines()
    {
        // Pending events run before the log is read, so that entries arriving through the event
        // loop are included.
        testsupport::drainEvents();
        QStringList lines;
        for (const auto& entry : m_scope->appLogControllerProvider().state()) {
            if (entry.kind == AppLogKind::navigation) {
                lines << entry.message;
            }
        }
        return lines;
    }

private Q_SLOTS:
    void init()
    {
        const AppConfig config = AppConfig::inFolder(QStringLiteral("http://127.0.0.1:9/api"), m_dir.path());
        m_scope = std::make_unique<AppScope>(config);
        m_app = std::make_unique<EmberhallApp>(*m_scope);
        m_app->resize(1280, 720);
        m_app->show();
    }
    void cleanup()
    {
        // The window holds a reference to the scope and must go first. Resetting an already empty
        // pointer does nothing, so a test may destroy the window itself.
        m_app.reset();
        m_scope.reset();
        testsupport::drainEvents();
    }

    // With nothing stored the restore ends at once: the window opens on the sign-in screen as its
    // unnamed home route.
    void startsOnTheLoginScreenWhenNothingIsStored()
    {
        QCOMPARE(m_app->windowTitle(), QStringLiteral("Emberhall"));
        QCOMPARE(m_app->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        // The restore finishes through the event loop, so the home state is polled rather than
        // read once.
        QTRY_COMPARE(m_app->home(), EmberhallApp::Home::login);
        Route* home = m_app->navigator().currentRoute();
        QVERIFY(home);
        QCOMPARE(home, m_app->navigator().homeRoute());
        QCOMPARE(home->name(), QString());
        QVERIFY(qobject_cast<LoginScreen*>(home->page()));
        QVERIFY(home->page()->isVisible());
        QCOMPARE(home->page()->size(), QSize(1280, 720));
    }

    void bootstrapScreenIsOnlyACentredProgressIndicator()
    {
        BootstrapScreen bootstrap(m_scope->appLogControllerProvider());
        bootstrap.resize(1280, 720);
        bootstrap.show();
        testsupport::drainEvents();
        auto* progress = bootstrap.findChild<QWidget*>(QStringLiteral("bootstrapProgress"));
        QVERIFY(progress);
        QVERIFY(progress->isVisible());
        // Half of 1280 is 640 and half of 720 is 360. QRect::center rounds to whole pixels, hence
        // the tolerance of one.
        QVERIFY(qAbs(progress->geometry().center().x() - 640) <= 1);
        QVERIFY(qAbs(progress->geometry().center().y() - 360) <= 1);
        QVERIFY(bootstrap.findChildren<QLabel*>().isEmpty());
        QVERIFY(bootstrap.findChildren<QAbstractButton*>().isEmpty());
    }

    void theNavigatorKeyReachesTheWindowsNavigator()
    {
        QCOMPARE(AppRouter::navigatorKey().currentNavigator(), &m_app->navigator());
        m_app.reset();
        QCOMPARE(AppRouter::navigatorKey().currentNavigator(), nullptr);
    }

    void namedRoutesOpenThroughTheRouter()
    {
        Navigator* navigator = AppRouter::navigatorKey().currentNavigator();
        auto sheet = navigator->pushNamed(QStringLiteral("/characters/sheet/17"), 17);
        QCOMPARE(navigator->currentRoute()->argument(), QVariant(17));
        navigator->pop();
        // A pop without a value completes the pushed route's task with an empty QVariant.
        QCOMPARE(testsupport::await(std::move(sheet), 5s), QVariant());

        // The same path without an id matches no known route. The push still succeeds and shows a
        // page saying so.
        [[maybe_unused]] auto unknown = navigator->pushNamed(QStringLiteral("/characters/sheet"));
        auto* page = qobject_cast<UnknownRouteScreen*>(navigator->currentRoute()->page());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        QCOMPARE(page->findChild<QLabel*>()->text(), QStringLiteral("Неизвестный маршрут"));

        // Each line names the route now on top, then the one that was on top before. The unnamed
        // home route is written as [home], and its own first push has it on both sides.
        QCOMPARE(navigationLines(), (QStringList{QStringLiteral("nav.push [home] <= [home]"),
                                                 QStringLiteral("nav.push /characters/sheet/17 <= [home]"),
                                                 QStringLiteral("nav.pop [home] <= /characters/sheet/17"),
                                                 QStringLiteral("nav.push /characters/sheet <= [home]")}));
    }
};

QTEST_MAIN(EmberhallAppTest)
#include "emberhall_app_test.moc"
