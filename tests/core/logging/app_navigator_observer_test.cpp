/*
 * Checks that a navigator observer writes navigation calls to the log and passes them on to
 * listeners subscribed to the routes involved. The tests call didPush, didPop, didReplace and
 * didRemove directly with local route objects, so no real navigator takes part. Results are read
 * back in two ways: as the log controller's entries of the navigation kind, and as a string list
 * that listeners append to in the order they are called. A new log and observer are built before
 * each test and each data row, so neither entries nor subscriptions carry over.
 */
#include "core/logging/app_log_controller.h"
#include "core/logging/app_navigator_observer.h"
#include "support/await_task.h"

#include <QTest>

#include <functional>

namespace {

// A route reduced to its name. Its argument is an invalid QVariant, so no expectation in these
// tests can rest on route arguments.
struct FakeRoute : NavigatorRoute {
    explicit FakeRoute(QString routeName)
        : routeName(std::move(routeName))
    {
    }
    QString name() const override { return routeName; }
    QVariant argument() const override { return {}; }
    QString routeName;
};

// Writes down what it is told, as "tag:event".
struct Listener : RouteAware {
    // The list is borrowed, not copied. Listeners given the same list write one common sequence,
    // which lets a test check the order of calls across listeners. The list must outlive the last
    // call to the listener.
    Listener(QString tag, QStringList* events)
        : tag(std::move(tag))
        , events(events)
    {
    }
    void didPush() override { record(QStringLiteral("didPush")); }
    void didPopNext() override { record(QStringLiteral("didPopNext")); }
    void didPushNext() override { record(QStringLiteral("didPushNext")); }
    void didPop() override
    {
        // Recorded before the hook runs, so this listener's own entry stands ahead of anything the
        // hook sets off.
        record(QStringLiteral("didPop"));
        // Calling an empty std::function throws std::bad_function_call, so a listener without a
        // hook has to skip it.
        if (onPop) {
            onPop();
        }
    }
    void record(const QString& event) { events->append(tag + QLatin1Char(':') + event); }

    QString tag;
    QStringList* events;
    // Optional hook run from inside didPop. It lets a test change subscriptions while the observer
    // is still passing the event on.
    std::function<void()> onPop;
};

} // namespace

class AppNavigatorObserverTest : public QObject {
    Q_OBJECT
private:
    AppLogController* m_log = nullptr;
    std::unique_ptr<AppNavigatorObserver> m_observer;

    // Picks the messages of navigation entries out of the log, in the order its state holds them.
    // Pending events run first, so an entry written from the event loop is counted too; this
    // matters most to the tests that expect an empty list.
    QStringList navigationLines()
    {
        testsupport::drainEvents();
        QStringList lines;
        for (const auto& entry : m_log->state()) {
            if (entry.kind == AppLogKind::navigation) {
                lines << entry.message;
            }
        }
        return lines;
    }

private Q_SLOTS:
    void init()
    {
        m_log = new AppLogController(this);
        // The lambda captures this and reads m_log when it is called, so the observer gets
        // whatever the member holds at that moment.
        m_observer = std::make_unique<AppNavigatorObserver>([this]() { return m_log; });
    }
    void cleanup()
    {
        // The observer goes first, because its callable hands out the log that the next line
        // deletes.
        m_observer.reset();
        // The log is also a child of the test object. Without this delete, the log of each test
        // would live on until the whole run ends.
        delete m_log;
    }

    // In each row, "first" is the route the event is about and "second" is the other route passed
    // along: the one covered by a push, uncovered by a pop or thrown out by a replace.
    void logsEachNavigation_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("line");
        QTest::addRow("wizard pushed over the first page") << "push"
                                                           << "/characters/wizard"
                                                           << ""
                                                           << "nav.push /characters/wizard <= [home]";
        // The left side of a line is where the user ends up. For a pop that is the second route,
        // so the names stand the other way round than for a push: popping the wizard puts the
        // wizard on the right.
        QTest::addRow("back from the wizard to the first page") << "pop"
                                                                << "/characters/wizard"
                                                                << ""
                                                                << "nav.pop [home] <= /characters/wizard";
        QTest::addRow("sheet pushed over the list") << "push"
                                                    << "/characters/sheet/17"
                                                    << "/characters"
                                                    << "nav.push /characters/sheet/17 <= /characters";
        QTest::addRow("back from the sheet to the list") << "pop"
                                                         << "/characters/sheet/17"
                                                         << "/characters"
                                                         << "nav.pop /characters <= /characters/sheet/17";
        QTest::addRow("login replaced by registration") << "replace"
                                                        << "/register"
                                                        << "/"
                                                        << "nav.replace /register <= /";
        // The "(none)" marker makes the test pass a null second route, which the line is expected
        // to show as [home].
        QTest::addRow("first page, nothing below") << "push"
                                                   << ""
                                                   << "(none)"
                                                   << "nav.push [home] <= [home]";
    }
    void logsEachNavigation()
    {
        QFETCH(QString, event);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, line);
        FakeRoute a(first);
        FakeRoute b(second);
        // A null pointer can't be written in a string column, so the marker is turned into one
        // here. With other values the observer gets a real route.
        FakeRoute* other = second == QStringLiteral("(none)") ? nullptr : &b;
        if (event == QStringLiteral("push")) {
            m_observer->didPush(&a, other);
        } else if (event == QStringLiteral("pop")) {
            m_observer->didPop(&a, other);
        } else {
            m_observer->didReplace(&a, other);
        }
        // The whole list is compared, so a second entry for the same call would fail the row as
        // well.
        QCOMPARE(navigationLines(), QStringList{line});
    }

    void removalIsNotLogged()
    {
        // The braces matter: with round brackets the line would declare a function named home
        // instead of a route.
        FakeRoute home{QString()};
        m_observer->didRemove(&home, nullptr);
        QCOMPARE(navigationLines(), QStringList());
    }

    void withoutALogFeedNothingIsWritten()
    {
        // This observer's callable returns null, so both calls below have to cope without a log.
        // The fixture's own log is then read to see that it stayed empty.
        AppNavigatorObserver observer([]() -> AppLogController* { return nullptr; });
        FakeRoute route(QStringLiteral("/lobbies"));
        observer.didPush(&route, nullptr);
        observer.didPop(&route, nullptr);
        QCOMPARE(navigationLines(), QStringList());
    }

    void listenersHearTheirRoutesChanges()
    {
        QStringList events;
        FakeRoute list(QStringLiteral("/characters"));
        FakeRoute sheet(QStringLiteral("/characters/sheet/3"));
        Listener listScreen(QStringLiteral("list"), &events);
        Listener sheetScreen(QStringLiteral("sheet"), &events);

        // Subscribing calls the listener's didPush at once, though the observer was told of no
        // push. The repeated call must not add a second entry.
        m_observer->subscribe(&listScreen, &list);
        m_observer->subscribe(&listScreen, &list); // a second subscription changes nothing
        QCOMPARE(events, QStringList{QStringLiteral("list:didPush")});

        m_observer->didPush(&sheet, &list);
        m_observer->subscribe(&sheetScreen, &sheet);
        // The order of the last two entries is part of the check: the listener of the uncovered
        // route hears didPopNext before the listener of the popped route hears didPop.
        m_observer->didPop(&sheet, &list);
        QCOMPARE(events, (QStringList{QStringLiteral("list:didPush"), QStringLiteral("list:didPushNext"),
                                      QStringLiteral("sheet:didPush"), QStringLiteral("list:didPopNext"),
                                      QStringLiteral("sheet:didPop")}));
        // The popped route's listeners are forgotten with it.
        QVERIFY(!m_observer->isSubscribed(&sheetScreen, &sheet));
        QVERIFY(m_observer->isSubscribed(&listScreen, &list));
    }

    void replaceTellsNoListener()
    {
        QStringList events;
        FakeRoute login(QStringLiteral("/"));
        FakeRoute registration(QStringLiteral("/register"));
        Listener loginScreen(QStringLiteral("login"), &events);
        m_observer->subscribe(&loginScreen, &login);
        // Subscribing has already recorded a didPush, which must not count against the empty list
        // expected below.
        events.clear();
        m_observer->didReplace(&registration, &login);
        QCOMPARE(events, QStringList());
        // Silence does not mean that the subscription stays: the replaced route's listener is
        // dropped without being told.
        QVERIFY(!m_observer->isSubscribed(&loginScreen, &login));
    }

    void unsubscribedListenersHearNothing()
    {
        QStringList events;
        FakeRoute list(QStringLiteral("/characters"));
        FakeRoute other(QStringLiteral("/lobbies"));
        Listener screen(QStringLiteral("list"), &events);
        m_observer->subscribe(&screen, &list);
        // No route is named here; the listener alone is enough to end its subscription to the
        // list.
        m_observer->unsubscribe(&screen);
        events.clear();
        m_observer->didPush(&other, &list);
        m_observer->didPop(&other, &list);
        QCOMPARE(events, QStringList());
        QVERIFY(!m_observer->isSubscribed(&screen, &list));
    }

    void removedRoutesForgetTheirListeners()
    {
        // A later route at the same address must not inherit the listeners of a removed one.
        QStringList events;
        FakeRoute list(QStringLiteral("/characters"));
        FakeRoute login(QStringLiteral("/"));
        Listener screen(QStringLiteral("list"), &events);
        m_observer->subscribe(&screen, &list);
        m_observer->didPush(&login, &list);
        m_observer->didRemove(&list, nullptr);
        QVERIFY(!m_observer->isSubscribed(&screen, &list));
        events.clear();
        // The same object plays the later route with the old address. Had the subscription
        // survived, the screen would record "list:didPushNext" here.
        m_observer->didPush(&login, &list);
        QCOMPARE(events, QStringList());
    }

    void aListenerMayLeaveWhileBeingTold()
    {
        QStringList events;
        FakeRoute list(QStringLiteral("/characters"));
        FakeRoute sheet(QStringLiteral("/characters/sheet/1"));
        Listener first(QStringLiteral("first"), &events);
        Listener second(QStringLiteral("second"), &events);
        m_observer->subscribe(&first, &sheet);
        m_observer->subscribe(&second, &sheet);
        // The first listener takes the second one with it when its route is popped.
        first.onPop = [&]() { m_observer->unsubscribe(&second); };
        events.clear();
        // Both listeners are subscribed when the pop begins. The first is told first and
        // unsubscribes the second from within its hook, so the second must be passed over although
        // its turn was still to come.
        m_observer->didPop(&sheet, &list);
        QCOMPARE(events, QStringList{QStringLiteral("first:didPop")});
    }
};

QTEST_GUILESS_MAIN(AppNavigatorObserverTest)
#include "app_navigator_observer_test.moc"
