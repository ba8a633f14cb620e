#include "app/navigation/back_button.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "core/logging/app_log_controller.h"
#include "core/logging/app_navigator_observer.h"
#include "shared/ui/eh_button.h"
#include "support/await_task.h"
#include "support/user_input.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Writes down every event of the navigator as "event new <= old" with route names.
struct RecordingObserver : NavigatorObserver {
    static QString label(NavigatorRoute* route) { return route ? route->name() : QStringLiteral("(none)"); }
    void didPush(NavigatorRoute* r, NavigatorRoute* p) override { add("push", r, p); }
    void didPop(NavigatorRoute* r, NavigatorRoute* p) override { add("pop", r, p); }
    void didReplace(NavigatorRoute* r, NavigatorRoute* p) override { add("replace", r, p); }
    void didRemove(NavigatorRoute* r, NavigatorRoute* p) override { add("remove", r, p); }
    void add(const char* event, NavigatorRoute* r, NavigatorRoute* p)
    {
        events << QStringLiteral("%1 %2 <= %3").arg(QLatin1String(event), label(r), label(p));
    }
    QStringList events;
};

struct Listener : RouteAware {
    void didPush() override { events << QStringLiteral("didPush"); }
    void didPopNext() override { events << QStringLiteral("didPopNext"); }
    void didPushNext() override { events << QStringLiteral("didPushNext"); }
    void didPop() override { events << QStringLiteral("didPop"); }
    QStringList events;
};

// Each route's page is a label showing the route's name and argument.
std::unique_ptr<Route> labelRoute(const RouteSettings& settings)
{
    auto* page = new QLabel(settings.name + QLatin1Char(' ') + settings.argument.toString());
    page->setObjectName(QStringLiteral("page ") + settings.name);
    return std::make_unique<Route>(settings, page);
}

QStringList names(const QList<Route*>& routes)
{
    QStringList out;
    for (const Route* route : routes) {
        out << route->name();
    }
    return out;
}

} // namespace

class NavigatorTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Navigator> m_navigator;
    RecordingObserver m_observer;
    QPointer<QLabel> m_home;

private Q_SLOTS:
    void init()
    {
        m_observer.events.clear();
        m_navigator = std::make_unique<Navigator>(&labelRoute);
        m_navigator->resize(800, 600);
        m_navigator->addObserver(&m_observer);
        m_home = new QLabel(QStringLiteral("home"));
        m_navigator->setHomePage(m_home);
        m_navigator->show();
    }
    void cleanup()
    {
        m_navigator.reset();
        testsupport::drainEvents();
    }

    void theHomePageIsTheFirstRouteWithoutAName()
    {
        QCOMPARE(m_navigator->routes().size(), 1);
        QCOMPARE(m_navigator->currentRoute(), m_navigator->homeRoute());
        QCOMPARE(m_navigator->currentRoute()->name(), QString());
        QCOMPARE(m_navigator->currentRoute()->page(), m_home.data());
        QCOMPARE(m_observer.events, QStringList{QStringLiteral("push  <= (none)")});
        QVERIFY(!m_navigator->canPop());
        QVERIFY(!m_navigator->pop());
        QCOMPARE(m_navigator->routes().size(), 1);
    }

    void aNewHomePageTakesThePlaceOfTheOldOneQuietly()
    {
        Route* home = m_navigator->homeRoute();
        auto* next = new QLabel(QStringLiteral("next home"));
        m_navigator->setHomePage(next);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_home); // the old page is gone
        QCOMPARE(m_navigator->homeRoute(), home);
        QCOMPARE(home->page(), next);
        QVERIFY(next->isVisible());
        QCOMPARE(m_observer.events.size(), 1); // no navigation event
    }

    void pushShowsTheRouteAndPopReturnsItsResult()
    {
        auto result = m_navigator->pushNamed(QStringLiteral("/lobbies/detail"), 42);
        Route* pushed = m_navigator->currentRoute();
        QCOMPARE(pushed->name(), QStringLiteral("/lobbies/detail"));
        QCOMPARE(pushed->argument(), QVariant(42));
        QVERIFY(pushed->page()->isVisible());
        QVERIFY(!m_home->isVisible());
        QCOMPARE(m_observer.events.last(), QStringLiteral("push /lobbies/detail <= "));
        QVERIFY(m_navigator->canPop());

        QVERIFY(m_navigator->pop(QStringLiteral("left")));
        QCOMPARE(testsupport::await(std::move(result), 5s), QVariant(QStringLiteral("left")));
        QCOMPARE(m_navigator->currentRoute(), m_navigator->homeRoute());
        QVERIFY(m_home->isVisible());
        QCOMPARE(m_observer.events.last(), QStringLiteral("pop /lobbies/detail <= "));
    }

    void aPoppedRouteAndItsPageGoAway()
    {
        [[maybe_unused]] auto ignored = m_navigator->pushNamed(QStringLiteral("/notifications"));
        QPointer<Route> route = m_navigator->currentRoute();
        QPointer<QWidget> page = route->page();
        m_navigator->pop();
        testsupport::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!route);
        QVERIFY(!page);
    }

    void replacementCompletesTheReplacedRoute()
    {
        auto login = m_navigator->pushNamed(QStringLiteral("/"));
        auto registration = m_navigator->pushReplacementNamed(QStringLiteral("/register"), {}, 7);
        QCOMPARE(testsupport::await(std::move(login), 5s), QVariant(7));
        QCOMPARE(names(m_navigator->routes()), (QStringList{QString(), QStringLiteral("/register")}));
        QCOMPARE(m_observer.events.last(), QStringLiteral("replace /register <= /"));
        m_navigator->pop();
        QCOMPARE(testsupport::await(std::move(registration), 5s), QVariant());
    }

    void clearAndPushLeavesOnlyTheNewRoute()
    {
        auto first = m_navigator->pushNamed(QStringLiteral("/characters"));
        auto second = m_navigator->pushNamed(QStringLiteral("/characters/sheet"), 3);
        m_observer.events.clear();

        auto login = m_navigator->clearAndPushNamed(QStringLiteral("/"));
        QCOMPARE(names(m_navigator->routes()), QStringList{QStringLiteral("/")});
        QCOMPARE(m_observer.events,
                 (QStringList{QStringLiteral("push / <= /characters/sheet"),
                              QStringLiteral("remove /characters/sheet <= /characters"),
                              QStringLiteral("remove /characters <= "), QStringLiteral("remove  <= (none)")}));
        // Removed routes answer nothing.
        QCOMPARE(testsupport::await(std::move(first), 5s), QVariant());
        QCOMPARE(testsupport::await(std::move(second), 5s), QVariant());
        QVERIFY(!m_navigator->homeRoute());
        QVERIFY(!m_navigator->canPop());

        // With the home route gone, a new home page has nowhere to go.
        QPointer<QLabel> stray = new QLabel(QStringLiteral("late home"));
        m_navigator->setHomePage(stray);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!stray);
        QCOMPARE(names(m_navigator->routes()), QStringList{QStringLiteral("/")});
    }

    void removeUntilKeepsTheMatchingRoute()
    {
        [[maybe_unused]] auto a = m_navigator->pushNamed(QStringLiteral("/characters"));
        [[maybe_unused]] auto b = m_navigator->pushNamed(QStringLiteral("/lobbies"));
        [[maybe_unused]] auto c = m_navigator->pushNamed(QStringLiteral("/lobbies/detail"), 1);
        [[maybe_unused]] auto d = m_navigator->pushNamedAndRemoveUntil(
            QStringLiteral("/notifications"), {}, [](const Route& route) { return route.name() == "/characters"; });
        QCOMPARE(names(m_navigator->routes()),
                 (QStringList{QString(), QStringLiteral("/characters"), QStringLiteral("/notifications")}));
    }

    void popUntilStopsAtTheMatchingRoute()
    {
        auto a = m_navigator->pushNamed(QStringLiteral("/characters"));
        auto b = m_navigator->pushNamed(QStringLiteral("/lobbies"));
        auto c = m_navigator->pushNamed(QStringLiteral("/lobbies/detail"), 1);
        m_navigator->popUntil([](const Route& route) { return route.name() == "/characters"; });
        QCOMPARE(names(m_navigator->routes()), (QStringList{QString(), QStringLiteral("/characters")}));
        QCOMPARE(testsupport::await(std::move(c), 5s), QVariant());
        QCOMPARE(testsupport::await(std::move(b), 5s), QVariant());
    }

    void routeAndNavigatorAreFoundFromAScreen()
    {
        [[maybe_unused]] auto pushed = m_navigator->pushNamed(QStringLiteral("/lobbies"));
        auto* child = new QWidget(m_navigator->currentRoute()->page());
        QCOMPARE(Route::of(child), m_navigator->currentRoute());
        QCOMPARE(Navigator::of(child), m_navigator.get());
        QCOMPARE(Route::of(m_home), m_navigator->homeRoute());
        QWidget loose;
        QCOMPARE(Route::of(&loose), nullptr);
        QCOMPARE(Navigator::of(&loose), nullptr);
    }

    // A screen's back button leaves that screen; the button's label and icon are the shared ones.
    void aBackButtonPopsItsScreen()
    {
        [[maybe_unused]] auto pushed = m_navigator->pushNamed(QStringLiteral("/notifications"));
        QWidget* page = m_navigator->currentRoute()->page();
        EHButton* back = makeBackButton(page, QStringLiteral("testBack"));
        back->setParent(page);
        back->show();
        QCOMPARE(back->objectName(), QStringLiteral("testBack"));
        QCOMPARE(back->label(), QStringLiteral("Назад"));
        QVERIFY(testsupport::clickAsUser(back));
        QCOMPARE(m_navigator->currentRoute(), m_navigator->homeRoute());
        QCOMPARE(m_observer.events.last(), QStringLiteral("pop /notifications <= "));
    }

    // Whoever awaits a route or a dialog of a navigator that goes is released as it goes, without
    // waiting for an event-loop turn (after the program's last one there is none): a popped route
    // whose answer was not delivered yet, a route still shown, an open dialog and a sheet.
    void aDestroyedNavigatorReleasesWhoeverAwaitsAtOnce()
    {
        auto popped = m_navigator->pushNamed(QStringLiteral("/characters"));
        m_navigator->pop(QStringLiteral("kept"));
        auto shown = m_navigator->pushNamed(QStringLiteral("/lobbies"));
        auto dialog = m_navigator->showDialog(new QLabel(QStringLiteral("dialog")));
        auto sheet = m_navigator->showModalBottomSheet(new QLabel(QStringLiteral("sheet")));
        QVERIFY(!popped.isReady()); // its answer is delivered from the event loop
        QVERIFY(!shown.isReady());

        m_navigator.reset();
        QVERIFY(popped.isReady());
        QVERIFY(shown.isReady());
        QVERIFY(dialog.isReady());
        QVERIFY(sheet.isReady());
        QCOMPARE(testsupport::await(std::move(popped), 5s), QVariant(QStringLiteral("kept")));
        QCOMPARE(testsupport::await(std::move(shown), 5s), QVariant());
        QCOMPARE(testsupport::await(std::move(dialog), 5s), QVariant());
        QCOMPARE(testsupport::await(std::move(sheet), 5s), QVariant());
    }

    // A navigation that cannot happen fails its task instead of throwing from the call, so a caller
    // that runs it detached (a click handler) has the failure reported rather than escaping into
    // the event loop.
    void aFailedNavigationFailsItsTask_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addRow("push of a route nobody builds") << "pushNamed";
        QTest::addRow("replacement nobody builds") << "pushReplacementNamed";
        QTest::addRow("removal push nobody builds") << "pushNamedAndRemoveUntil";
        QTest::addRow("clear and push nobody builds") << "clearAndPushNamed";
        QTest::addRow("route factory that throws") << "throwingFactory";
        QTest::addRow("empty route") << "push";
        QTest::addRow("empty dialog") << "showDialog";
        QTest::addRow("empty bottom sheet") << "showModalBottomSheet";
    }
    void aFailedNavigationFailsItsTask()
    {
        QFETCH(QString, call);
        Navigator navigator([&call](const RouteSettings& settings) -> std::unique_ptr<Route> {
            if (call == QStringLiteral("throwingFactory")) {
                throw std::runtime_error("no such screen");
            }
            return nullptr;
        });
        navigator.setHomePage(new QLabel(QStringLiteral("home")));
        std::optional<QCoro::Task<QVariant>> task;
        if (call == QStringLiteral("pushNamed") || call == QStringLiteral("throwingFactory")) {
            task.emplace(navigator.pushNamed(QStringLiteral("/lobbies")));
        } else if (call == QStringLiteral("pushReplacementNamed")) {
            task.emplace(navigator.pushReplacementNamed(QStringLiteral("/lobbies")));
        } else if (call == QStringLiteral("pushNamedAndRemoveUntil")) {
            task.emplace(navigator.pushNamedAndRemoveUntil(QStringLiteral("/lobbies"), {}, {}));
        } else if (call == QStringLiteral("clearAndPushNamed")) {
            task.emplace(navigator.clearAndPushNamed(QStringLiteral("/lobbies")));
        } else if (call == QStringLiteral("push")) {
            task.emplace(navigator.push(nullptr));
        } else if (call == QStringLiteral("showDialog")) {
            task.emplace(navigator.showDialog(nullptr));
        } else {
            task.emplace(navigator.showModalBottomSheet(nullptr));
        }
        QVERIFY(task->isReady());
        QVERIFY_THROWS_EXCEPTION(std::exception, testsupport::await(std::move(*task), 5s));
        QCOMPARE(navigator.routes().size(), 1); // nothing was pushed and nothing removed

        QString reported;
        runDetached(navigator.pushNamed(QStringLiteral("/lobbies")),
                    [&reported](const QString& text) { reported = text; });
        QVERIFY(!reported.isEmpty());
    }

    // The root screen's way back to a home page with nothing above it, whether or not the home route
    // survived the routes pushed since.
    void resettingToAHomePage()
    {
        auto lobbies = m_navigator->pushNamed(QStringLiteral("/lobbies"));
        Route* home = m_navigator->homeRoute();
        auto* next = new QLabel(QStringLiteral("signed in"));
        m_navigator->resetToHomePage(next);
        QCOMPARE(m_navigator->routes(), QList<Route*>{home});
        QCOMPARE(home->page(), next);
        QCOMPARE(testsupport::await(std::move(lobbies), 5s), QVariant());

        [[maybe_unused]] auto login = m_navigator->clearAndPushNamed(QStringLiteral("/"));
        QVERIFY(!m_navigator->homeRoute());
        auto* again = new QLabel(QStringLiteral("signed out"));
        m_navigator->resetToHomePage(again);
        QVERIFY(m_navigator->homeRoute());
        QCOMPARE(m_navigator->routes(), QList<Route*>{m_navigator->homeRoute()});
        QCOMPARE(m_navigator->homeRoute()->page(), again);
        QCOMPARE(m_navigator->homeRoute()->name(), QString());
        QCOMPARE(m_observer.events.last(), QStringLiteral("remove / <= (none)"));
    }

    void theLogFeedAndListenersFollowTheNavigator()
    {
        AppLogController log;
        AppNavigatorObserver observer([&log]() { return &log; });
        m_navigator->addObserver(&observer);
        Listener homeScreen;
        observer.subscribe(&homeScreen, m_navigator->homeRoute());

        auto wizard = m_navigator->pushNamed(QStringLiteral("/characters/wizard"));
        Listener wizardScreen;
        observer.subscribe(&wizardScreen, m_navigator->currentRoute());
        m_navigator->pop();
        auto registration = m_navigator->pushNamed(QStringLiteral("/"));
        [[maybe_unused]] auto replaced = m_navigator->pushReplacementNamed(QStringLiteral("/register"));
        m_navigator->removeObserver(&observer);
        testsupport::drainEvents();

        QStringList lines;
        for (const auto& entry : log.state()) {
            if (entry.kind == AppLogKind::navigation) {
                lines << entry.message;
            }
        }
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("nav.push /characters/wizard <= [home]"),
                              QStringLiteral("nav.pop [home] <= /characters/wizard"),
                              QStringLiteral("nav.push / <= [home]"), QStringLiteral("nav.replace /register <= /")}));
        QCOMPARE(homeScreen.events, (QStringList{QStringLiteral("didPush"), QStringLiteral("didPushNext"),
                                                 QStringLiteral("didPopNext"), QStringLiteral("didPushNext")}));
        QCOMPARE(wizardScreen.events, (QStringList{QStringLiteral("didPush"), QStringLiteral("didPop")}));
        observer.unsubscribe(&homeScreen);
    }

    void returningToTheForegroundIsAnnounced_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<int>("resumes");
        const int active = Qt::ApplicationActive;
        const int inactive = Qt::ApplicationInactive;
        const int hidden = Qt::ApplicationHidden;
        QTest::addRow("first activation is no return") << QList<int>{inactive, active} << 0;
        QTest::addRow("focus lost and back") << QList<int>{active, inactive, active} << 1;
        QTest::addRow("hidden and back") << QList<int>{active, hidden, active} << 1;
        QTest::addRow("hidden through inactive counts once")
            << QList<int>{active, inactive, hidden, inactive, active} << 1;
        QTest::addRow("twice away and back") << QList<int>{active, inactive, active, hidden, active} << 2;
        QTest::addRow("repeated active is no return") << QList<int>{active, active, active} << 0;
    }
    void returningToTheForegroundIsAnnounced()
    {
        QFETCH(QList<int>, states);
        QFETCH(int, resumes);
        AppLifecycle lifecycle(Qt::ApplicationInactive);
        QSignalSpy resumed(&lifecycle, &AppLifecycle::resumed);
        for (int state : states) {
            lifecycle.handleStateChange(Qt::ApplicationState(state));
        }
        QCOMPARE(resumed.count(), resumes);
    }

    void theNavigatorRelaysTheApplicationsReturn()
    {
        // Through the application's own notification, as the platform sends it.
        QSignalSpy resumed(m_navigator.get(), &Navigator::resumed);
        auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        Q_EMIT application->applicationStateChanged(Qt::ApplicationActive);
        Q_EMIT application->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(resumed.count(), 0);
        Q_EMIT application->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(resumed.count(), 1);
    }
};

QTEST_MAIN(NavigatorTest)
#include "navigator_test.moc"
