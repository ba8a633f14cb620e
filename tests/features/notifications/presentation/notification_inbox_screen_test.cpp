/*
 * Drives the notification inbox as a user would: a real scope, router and navigator show the
 * screen, which loads its pages over HTTP from a fake backend. Screen tests first register the
 * backend's answers, then open the screen and wait for cards or labels to appear, since loading
 * runs through the event loop. Clicks are sent to the real widgets and judged by the current
 * route, the visible texts and the recorded requests. Card texts, card heights and date formatting
 * are checked without opening the screen. Each opened screen depends on objects created before it,
 * which are torn down in reverse.
 */
#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "features/auth/data/auth_session_store.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "features/notifications/presentation/notification_card.h"
#include "features/notifications/presentation/notification_inbox_screen.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_lazy_list.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one notification as the backend would send it. Unread is an explicit null in read_at, and
// the occurrence time is fixed so that cards differ just by the arguments.
Json notification(int id, const char* type, Json data, bool read = false)
{
    Json item;
    item["id"] = id;
    item["type"] = type;
    item["occurred_at"] = "2026-12-01T18:30:00Z";
    item["data"] = std::move(data);
    item["read_at"] = read ? Json("2026-12-02T09:00:00Z") : Json(nullptr);
    return item;
}

// Without a next value the cursor is sent as null, which marks the last page.
Json page(Json items, int unread, std::optional<int> next = std::nullopt)
{
    Json body;
    body["notifications"] = std::move(items);
    body["unread_count"] = unread;
    body["next_before_id"] = next ? Json(*next) : Json(nullptr);
    return body;
}

// Goes through the same JSON form as the backend's answers, so the items in the tables obey the
// normal reading rules. The ID is 1 for each of them.
NotificationItem item(const char* type, Json data)
{
    return NotificationItem::fromJson(notification(1, type, std::move(data)));
}

} // namespace

// Lets a table column hold an item. It has to stand at global scope and before the first addColumn
// or QFETCH that uses the type.
Q_DECLARE_METATYPE(NotificationItem)

// The inbox screen on a real navigator, reading pages from a fake backend.
class NotificationInboxScreenTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;

    // Call it after the backend's answers are registered, because the pushed screen starts
    // loading. The session is saved before the route is pushed: the repository refuses requests
    // without a token.
    NotificationInboxScreen* openScreen()
    {
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        const std::shared_ptr<AuthSessionStore> store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("7"),
                                                   QStringLiteral("Ada"), QStringLiteral("ada@example.test")}));
        m_router = std::make_unique<AppRouter>(*m_scope);
        // The lambda keeps a raw pointer to the router, so m_router has to outlive m_navigator.
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        // The size is fixed because it decides how many cards are in view, which the long-inbox
        // test counts.
        m_navigator->resize(1280, 720);
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        // Started without waiting for its result, since the function has to go on and return the
        // screen that the push shows. Processing events once lets work already queued run.
        runDetached(m_navigator->pushNamed(AppRoutes::notifications));
        QCoreApplication::processEvents();
        // Gives null if the current route shows some other page, so a caller can check the result
        // before using it.
        return qobject_cast<NotificationInboxScreen*>(m_navigator->currentRoute()->page());
    }

    // Polls for up to five seconds while the event loop runs, looking for the card by the ID in
    // its object name. The card belongs to a lazy list that may drop it after scrolling, so look
    // it up again instead of keeping the pointer.
    EHCard* waitForCard(int id)
    {
        EHCard* card = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                card = m_navigator->findChild<EHCard*>(QStringLiteral("notificationCard_%1").arg(id));
                return card != nullptr;
            },
            5000);
        if (card == nullptr) {
            // Aborts the whole run instead of returning null, because callers pass the result
            // straight to a mouse click.
            qFatal("notification card %d never appeared", id);
        }
        return card;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // The reverse of how openScreen builds them: the navigator calls into the router, the
        // router was given the scope by reference, and the scope talks to the backend. In tests
        // that never open the screen the first three are null, and resetting them does nothing.
        // The folder stays until the next init replaces it.
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
    }

    void cardTexts_data()
    {
        QTest::addColumn<NotificationItem>("notification");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addRow("level-up with name and level")
            << item("level_up_available",
                    Json{{"character_id", 5}, {"character_name", "Арвен"}, {"available_level", 4}})
            << QStringLiteral("Доступно повышение уровня") << QStringLiteral("Арвен может получить 4 уровень.");
        // With neither name nor ID, a dash stands in for the number, so the sentence is still
        // complete.
        QTest::addRow("level-up without a character")
            << item("level_up_available", Json::object()) << QStringLiteral("Доступно повышение уровня")
            << QStringLiteral("Персонаж #—.");
        QTest::addRow("level-up with an id only")
            << item("level_up_available", Json{{"character_id", 5}}) << QStringLiteral("Доступно повышение уровня")
            << QStringLiteral("Персонаж #5.");
        // The lobby name and the date fall back separately: a generic word replaces the name, and
        // the unknown-time text stands where the date would be.
        QTest::addRow("game without a lobby name or date")
            << item("lobby_game_scheduled", Json{{"lobby_id", 3}}) << QStringLiteral("Назначена следующая игра")
            << QStringLiteral("Игра: Время неизвестно.");
        // A type the app does not know still gets a card with general texts instead of being
        // hidden or failing.
        QTest::addRow("unknown type") << item("system_notice", Json::object()) << QStringLiteral("Новое уведомление")
                                      << QStringLiteral("Откройте уведомление, чтобы посмотреть подробности.");
    }

    void cardTexts()
    {
        QFETCH(NotificationItem, notification);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QCOMPARE(NotificationInboxScreen::titleFor(notification), title);
        QCOMPARE(NotificationInboxScreen::bodyFor(notification), body);
    }

    // The inbox knows each card's height without building it: the measure matches the card's own
    // height at that width, for bodies on one line and bodies that wrap, with and without an arrow.
    void cardHeightsAreKnownWithoutBuildingThem_data()
    {
        QTest::addColumn<NotificationItem>("notification");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        const NotificationItem levelUp =
            item("level_up_available", Json{{"character_id", 5}, {"character_name", "Арвен"}, {"available_level", 4}});
        // Twelve copies of a 19-character phrase make 228 characters, long enough to wrap even on
        // the 1180-pixel card.
        std::string longName;
        for (int i = 0; i < 12; ++i) {
            longName += "Тени над Вальмором ";
        }
        const NotificationItem longLobby =
            item("lobby_game_scheduled", Json{{"lobby_id", 3}, {"lobby_name", longName}});
        const NotificationItem other = item("system_notice", Json::object());
        QTest::addRow("one line, wide card") << levelUp << 1180 << false;
        QTest::addRow("one line, narrow card") << levelUp << 380 << false;
        QTest::addRow("wrapping body, wide card") << longLobby << 1180 << true;
        QTest::addRow("wrapping body, narrow card") << longLobby << 380 << true;
        QTest::addRow("no arrow, narrow card") << other << 300 << true;
    }

    void cardHeightsAreKnownWithoutBuildingThem()
    {
        QFETCH(NotificationItem, notification);
        QFETCH(int, width);
        QFETCH(bool, wraps);
        NotificationCard card(notification);
        auto* body = card.findChild<EHText*>(QStringLiteral("notificationBody"));
        // Checks the row itself first: if a font or layout change made the text fit on one line,
        // or stop fitting, the row would no longer cover the case it is named for.
        QCOMPARE(body->lineCountForWidth(card.bodyTextWidth(width)) > 1, wraps);
        const int expected = card.heightForWidth(width);
        NotificationCardHeights heights;
        // The measuring object gets just the item and a width, never the card, yet must give the
        // same number. If the card's margins, fonts or texts change, its measure has to change
        // with them.
        QCOMPARE(heights.heightFor(notification, width), expected);
        // A row keeps its body's one-line width and is measured again at another width from it.
        qreal advance = -1;
        // Starts at -1, meaning not measured yet; the call fills in the width of the body on one
        // line.
        QCOMPARE(heights.heightFor(notification, width, &advance), expected);
        QVERIFY(advance > 0);
        QCOMPARE(heights.heightFor(notification, width, &advance), expected);
        // Uses the stored width at another card width, for example 380 and then 580. The height
        // has to follow the new width, so what is kept must not depend on the old one.
        QCOMPARE(heights.heightFor(notification, width + 200, &advance), card.heightForWidth(width + 200));
    }

    void aLongInboxBuildsOnlyTheCardsInView()
    {
        Json items = Json::array();
        // IDs run from 200 down to 1, newest first. Odd ones are level-ups and even ones an
        // unknown type, so cards of both kinds are mixed, and every third is already read.
        for (int id = 200; id >= 1; --id) {
            items.push_back(notification(id, id % 2 ? "level_up_available" : "system_notice",
                                         Json{{"character_id", id}}, id % 3 == 0));
        }
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/notifications"),
                      FakeResponse::json(page(std::move(items), 120, 1)));
        NotificationInboxScreen* screen = openScreen();
        waitForCard(200);
        const QList<NotificationCard*> built = m_navigator->findChildren<NotificationCard*>();
        // The bound is loose on purpose of fonts and spacing: fewer than 20 of 200 cards shows
        // that building follows the view and not the length of the list.
        QVERIFY2(built.size() < 20, qPrintable(QString::number(built.size())));
        for (NotificationCard* card : built) {
            // The list places rows by measured heights, so a built card must have exactly the
            // height it asks for at its width; otherwise it would be cut off or leave a gap.
            QCOMPARE(card->height(), card->heightForWidth(card->width()));
        }
        screen->cardList()->scrollToRow(200);
        waitForCard(1);
        // The card from the top must be gone once the last one is built, so scrolling through a
        // long inbox does not pile up widgets.
        QVERIFY(m_navigator->findChild<EHCard*>(QStringLiteral("notificationCard_200")) == nullptr);
        // The page was sent with cursor 1, so a further page is on offer and the button appears at
        // the end of the list.
        QTRY_VERIFY(screen->findChild<EHButton*>(QStringLiteral("inboxLoadMore")) != nullptr);
    }

    void dateIsLocalDayMonthYearHoursMinutes()
    {
        // Built in local time and handed over as UTC, so the formatter has to convert back, and
        // the expected text holds in any zone. Day 7, month 3, hour 9 and minute 5 also check the
        // padding to two digits.
        const QDateTime local(QDate(2026, 3, 7), QTime(9, 5));
        QCOMPARE(NotificationInboxScreen::formatDate(local.toUTC()), QStringLiteral("07.03.2026 09:05"));
        QCOMPARE(NotificationInboxScreen::formatDate(std::nullopt), QStringLiteral("Время неизвестно"));
    }

    void openingMarksReadLowersTheCountAndNavigates()
    {
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/notifications"),
                      FakeResponse::json(
                          page(Json::array({notification(7, "level_up_available", Json{{"character_id", 5}})}), 1)));
        Json read;
        // The server's copy of the same notification, now with a read time.
        read["notification"] = notification(7, "level_up_available", Json{{"character_id", 5}}, true);
        m_backend->on(QStringLiteral("PATCH"), QStringLiteral("/notifications/7/read"), FakeResponse::json(read));
        NotificationInboxScreen* screen = openScreen();
        QVERIFY(screen);
        waitForCard(7);
        auto* unread = screen->findChild<EHStatusBadge*>(QStringLiteral("inboxUnreadBadge"));
        // Waits for the first load to reach the badge, so the later change to 0 is a real step
        // down from 1.
        QTRY_COMPARE(unread->value(), QStringLiteral("1"));

        QTest::mouseClick(waitForCard(7), Qt::LeftButton);
        QTRY_COMPARE(m_navigator->currentRoute()->name(), QString(AppRoutes::levelUp));
        // The route gets the character's ID, 5, and not the notification's, 7; the two differ so
        // that a mix-up would show.
        QCOMPARE(m_navigator->currentRoute()->argument().toInt(), 5);
        // The badge belongs to the inbox, which now lies beneath the level-up route, so this
        // relies on the navigator keeping the covered page alive.
        QTRY_COMPARE(unread->value(), QStringLiteral("0"));
        QCOMPARE(m_backend->requestsTo(QStringLiteral("PATCH"), QStringLiteral("/notifications/7/read")).size(), 1);
    }

    void nextPageButtonOnlyWhileThereIsOne()
    {
        // Answers by cursor: a request without before_id gets item 9 and cursor 9, and one with it
        // gets item 4 and no cursor. The two pages share no ID, so waiting for card 4 proves that
        // the second one arrived.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/notifications"), [](const RecordedRequest& request) {
            if (request.queryValue(QStringLiteral("before_id")).isEmpty()) {
                return FakeResponse::json(
                    page(Json::array({notification(9, "system_notice", Json::object(), true)}), 0, 9));
            }
            return FakeResponse::json(page(Json::array({notification(4, "system_notice", Json::object(), true)}), 0));
        });
        NotificationInboxScreen* screen = openScreen();
        waitForCard(9);
        EHButton* more = nullptr;
        // The assignment is inside the polled expression, so the pointer is looked up again on
        // each try. The extra parentheses keep the assignment apart from the comparison.
        QTRY_VERIFY((more = screen->findChild<EHButton*>(QStringLiteral("inboxLoadMore"))) != nullptr);
        QCOMPARE(more->label(), QStringLiteral("Показать ещё"));
        QTest::mouseClick(more, Qt::LeftButton);
        waitForCard(4);
        // The second page came without a cursor, so the button has to be removed, not just
        // disabled.
        QTRY_VERIFY(screen->findChild<EHButton*>(QStringLiteral("inboxLoadMore")) == nullptr);
    }

    void emptyInboxSaysSoAndFailedFirstLoadOffersRetry()
    {
        Json error;
        error["message"] = "Сервис уведомлений недоступен.";
        // Two answers for the same path, used in order: the first load gets the 500 and the retry
        // gets an empty page.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/notifications"),
                      QList<FakeResponse>{FakeResponse::json(error, 500), FakeResponse::json(page(Json::array(), 0))});
        NotificationInboxScreen* screen = openScreen();
        auto* errorText = screen->findChild<EHText*>(QStringLiteral("inboxError"));
        // The error label is found before the load has failed, so it exists from the start and its
        // visibility is what has to be waited for.
        QTRY_VERIFY(errorText->isVisible());
        QTest::mouseClick(screen->findChild<EHButton*>(QStringLiteral("inboxRetry")), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<EHText*>(QStringLiteral("inboxEmpty"))->isVisible());
    }
};

QTEST_MAIN(NotificationInboxScreenTest)
#include "notification_inbox_screen_test.moc"
