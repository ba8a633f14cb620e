/*
 * Checks the way from a route name and its argument to a screen. Each table row first goes through
 * the static match, which yields a screen kind and an optional id, and then through a router over
 * a fresh scope, which has to build a route with a page of the fitting class. The rows fix that
 * the id comes from the argument and not from the name, and that a missing or unsuitable id leads
 * to the unknown route. A last test looks at the text on that fallback screen.
 */
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/unknown_route_screen.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "features/campaigns/presentation/lobbies_screen.h"
#include "features/campaigns/presentation/lobby_screen.h"
#include "features/character_sheet/presentation/character_sheet_screen.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "features/notifications/presentation/notification_inbox_screen.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(AppScreen)

class AppRouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void routeTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<AppScreen>("screen");
        QTest::addColumn<int>("id"); // -1: none

        QTest::addRow("login") << "/" << QVariant() << AppScreen::login << -1;
        QTest::addRow("register") << "/register" << QVariant() << AppScreen::registration << -1;
        QTest::addRow("characters list") << "/characters" << QVariant() << AppScreen::charactersList << -1;
        QTest::addRow("wizard") << "/characters/wizard" << QVariant() << AppScreen::characterWizard << -1;
        QTest::addRow("freeform editor") << "/characters/edit" << QVariant(9) << AppScreen::characterFreeformEdit << 9;
        QTest::addRow("lobbies") << "/lobbies" << QVariant() << AppScreen::lobbies << -1;
        QTest::addRow("lobby") << "/lobbies/detail" << QVariant(4) << AppScreen::lobbyDetail << 4;
        QTest::addRow("notifications") << "/notifications" << QVariant() << AppScreen::notificationInbox << -1;
        QTest::addRow("level-up") << "/characters/level-up" << QVariant(12) << AppScreen::levelUp << 12;
        QTest::addRow("history") << "/characters/history" << QVariant(5) << AppScreen::characterHistory << 5;
        QTest::addRow("history without an id") << "/characters/history" << QVariant() << AppScreen::unknownRoute << -1;
        QTest::addRow("sheet") << "/characters/sheet" << QVariant(3) << AppScreen::characterSheet << 3;
        // Here both the name and the argument say 17, so this row only shows that a longer name is
        // accepted. The next row, with 99 in the name and 17 in the argument, shows which of them
        // counts.
        QTest::addRow("sheet, id in the name ignored")
            << "/characters/sheet/17" << QVariant(17) << AppScreen::characterSheet << 17;
        QTest::addRow("sheet, the argument decides")
            << "/characters/sheet/99" << QVariant(17) << AppScreen::characterSheet << 17;
        // A 64-bit argument is accepted as long as its value fits an int, as 21 does.
        QTest::addRow("sheet, 64-bit integer argument")
            << "/characters/sheet" << QVariant(qlonglong(21)) << AppScreen::characterSheet << 21;
        QTest::addRow("screens without an id ignore an argument")
            << "/characters" << QVariant(QStringLiteral("x")) << AppScreen::charactersList << -1;

        QTest::addRow("sheet without argument") << "/characters/sheet" << QVariant() << AppScreen::unknownRoute << -1;
        QTest::addRow("editor without argument") << "/characters/edit" << QVariant() << AppScreen::unknownRoute << -1;
        QTest::addRow("lobby without argument") << "/lobbies/detail" << QVariant() << AppScreen::unknownRoute << -1;
        QTest::addRow("level-up without argument")
            << "/characters/level-up" << QVariant() << AppScreen::unknownRoute << -1;
        // QVariant could convert the text "17" to a number. The row demands that the stored type
        // decides, not whether a conversion would succeed; the real number 17.0 below is refused
        // in the same way.
        QTest::addRow("sheet with a text id")
            << "/characters/sheet/17" << QVariant(QStringLiteral("17")) << AppScreen::unknownRoute << -1;
        QTest::addRow("sheet with a real id") << "/characters/sheet" << QVariant(17.0) << AppScreen::unknownRoute << -1;
        // The value is 1099511627776, far above the int limit of 2147483647. Its low 32 bits are
        // zero, so plain narrowing would open lobby 0 instead of refusing.
        QTest::addRow("lobby with an id beyond int")
            << "/lobbies/detail" << QVariant(qlonglong(1) << 40) << AppScreen::unknownRoute << -1;
        QTest::addRow("unknown name") << "/nowhere" << QVariant() << AppScreen::unknownRoute << -1;
        // One trailing slash is enough to miss "/characters", since names are not normalised
        // before they are compared.
        QTest::addRow("exact names only") << "/characters/" << QVariant() << AppScreen::unknownRoute << -1;
        QTest::addRow("empty name") << "" << QVariant() << AppScreen::unknownRoute << -1;
    }
    void routeTable()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, argument);
        QFETCH(AppScreen, screen);
        QFETCH(int, id);
        const RouteMatch match = AppRouter::match(RouteSettings{name, argument});
        QCOMPARE(match.screen, screen);
        // A match without an id is folded to -1 to fit the int column, so -1 cannot serve as a
        // real id in a row.
        QCOMPARE(match.id.value_or(-1), id);

        // The built route keeps the settings it was opened with and always has a page.
        QTemporaryDir dir;
        // The folder is declared before the scope and therefore outlives it, so files opened by
        // the scope's services are let go before the folder is removed. The address is on the
        // loopback, so a page that sends requests when built reaches no outside host.
        AppScope scope(AppConfig::inFolder(QStringLiteral("http://127.0.0.1:1/api"), dir.path()));
        AppRouter router(scope);
        const auto route = router.onGenerateRoute(RouteSettings{name, argument});
        QVERIFY(route);
        QCOMPARE(route->name(), name);
        QCOMPARE(route->argument(), argument);
        // A failed QVERIFY leaves the test function, so the casts below never work on a missing
        // page.
        QVERIFY(route->page());
        // Screens that exist are built; a screen still to come opens the unknown-route screen.
        switch (screen) {
        case AppScreen::login:
            QVERIFY(qobject_cast<LoginScreen*>(route->page()));
            break;
        case AppScreen::registration:
            QVERIFY(qobject_cast<RegisterScreen*>(route->page()));
            break;
        case AppScreen::charactersList:
            QVERIFY(qobject_cast<CharactersListScreen*>(route->page()));
            break;
        case AppScreen::notificationInbox:
            QVERIFY(qobject_cast<NotificationInboxScreen*>(route->page()));
            break;
        case AppScreen::lobbies:
            QVERIFY(qobject_cast<LobbiesScreen*>(route->page()));
            break;
        case AppScreen::lobbyDetail:
            QVERIFY(qobject_cast<LobbyScreen*>(route->page()));
            // The table keeps ids as int while the screen reports 64 bits, hence the widening. The
            // check above has already shown that the cast succeeds, so its result can be used
            // directly.
            QCOMPARE(qobject_cast<LobbyScreen*>(route->page())->lobbyId(), qint64(id));
            break;
        case AppScreen::characterSheet:
            QVERIFY(qobject_cast<CharacterSheetScreen*>(route->page()));
            QCOMPARE(qobject_cast<CharacterSheetScreen*>(route->page())->characterId(), qint64(id));
            break;
        case AppScreen::unknownRoute:
            QVERIFY(qobject_cast<UnknownRouteScreen*>(route->page()));
            break;
        // The rows for the wizard, the freeform editor, the level-up and the history end up here.
        // For them the match, the kept settings and the presence of a page are checked, but not
        // the page's class.
        default:
            break;
        }
    }

    void theUnknownRouteScreenSaysSo()
    {
        UnknownRouteScreen screen;
        // The label is found by its object name, so renaming it in the screen makes this lookup
        // return null.
        const auto* label = screen.findChild<QLabel*>(QStringLiteral("unknownRouteText"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Неизвестный маршрут"));
        // The mask leaves vertical flags out of the comparison: a label set to Qt::AlignCenter
        // passes as well.
        QCOMPARE(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
};

// The pages are widgets and need a QApplication, which this main creates, unlike the GUI-less
// variant.
QTEST_MAIN(AppRouterTest)
#include "app_router_test.moc"
