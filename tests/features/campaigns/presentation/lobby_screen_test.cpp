/*
 * Runs the lobby screen against a fake HTTP backend and checks what each role sees, which request
 * each control sends and how the screen follows the answer. The network tests register backend
 * answers, open lobby 3, queue answers for the dialogs to come, trigger a control and then wait
 * for a recorded request, a message or a reload. They share a fixture that is renewed for each
 * run. Dialog answers must be queued before the trigger, since a dialog that finds none stays
 * open. Other tests call the date rules, the date dialog's calendar and the settings check
 * directly, without a screen.
 */
#include "lobby_screen_fixture.h"

#include "features/campaigns/presentation/lobby_content.h"
#include "features/campaigns/presentation/lobby_dialogs.h"
#include "features/campaigns/presentation/lobby_screen.h"
#include "features/campaigns/presentation/lobby_settings_dialog.h"
#include "features/campaigns/presentation/next_game_picker.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"

#include <QCalendarWidget>
#include <QMenu>
#include <QTextCharFormat>
#include <QTimeEdit>

#include <ctime>

using namespace lobbytest;

// Makes the enum a meta type so that a test data column can hold it. The macro has to stand
// outside any namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(LobbyMemberAction)

namespace {

// Keeps the menu's order, so comparing the result checks the order of the items as well as their
// texts.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

// Matches the enum value stored in an action's data and gives nullptr when there is none. The
// callers trigger the result directly, so a test must ask only for an action the menu really
// holds.
QAction* menuItem(QMenu* menu, int value)
{
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == value) {
            return action;
        }
    }
    return nullptr;
}

// Sets the process's local time zone (POSIX form) for the rest of a test.
class LocalZone {
public:
    // Both members are read before the body changes the variable. The flag is needed because
    // qgetenv gives an empty array for an unset variable as well as for an empty one.
    explicit LocalZone(const QByteArray& zone)
        : m_previous(qgetenv("TZ"))
        , m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it last read; tzset makes it read TZ again.
        tzset();
    }
    // A failed check macro returns from the test early, and the destructor still runs then, so
    // later tests do not inherit the zone.
    ~LocalZone()
    {
        // An unset TZ means the system's own zone, while an empty one is commonly read as UTC, so
        // the two cases are restored differently.
        if (m_hadPrevious) {
            qputenv("TZ", m_previous);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace

// Each private slot is a test. A slot whose name ends in _data supplies the rows for the slot
// without that ending, and init and cleanup run around every row.
class LobbyScreenTest : public QObject {
    Q_OBJECT

private:
    // Tests reach the backend, the navigator and the answer queue through this pointer; a new
    // fixture for each row keeps request counts starting from zero.
    std::unique_ptr<Fixture> f;

    // Opens lobby 3 as the server describes it in `body` and waits for its content.
    LobbyContent* openLobby(const Json& body)
    {
        f->backend->on("GET", "/lobbies/3", FakeResponse::json(Json{{"lobby", body}}));
        auto* screen = f->open<LobbyScreen>(AppRoutes::lobbyDetail, QVariant(3));
        if (screen == nullptr) {
            return nullptr;
        }
        // The content stays null until the lobby has been read, so nothing on the screen can be
        // checked before this wait ends. A timeout gives nullptr, like a page of another type
        // above.
        if (!QTest::qWaitFor([screen] { return screen->content() != nullptr; }, 5000)) {
            return nullptr;
        }
        return screen->content();
    }

    // Reads the current route on every call, so it follows navigation: once the lobby is closed
    // and the plain home page is on top, the cast gives nullptr.
    LobbyScreen* screen() const { return qobject_cast<LobbyScreen*>(f->navigator->currentRoute()->page()); }

    // The load on opening makes this 1; a successful change reloads the lobby and makes it 2.
    int lobbyLoads() const { return int(f->sent("GET", "/lobbies/3").size()); }

private Q_SLOTS:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void controlsFollowTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("hasCharacter");
        QTest::addColumn<QString>("roleBadge");
        QTest::addColumn<QString>("ownCharacter"); // "subtitle / button", empty without the card
        QTest::addColumn<QStringList>("memberMenus");
        // The menus are listed by membership id. The signed-in user is membership 13 and gets no
        // menu even as the master, which leaves 11 and 12.
        QTest::addRow("master") << "master" << false << "Мастер"
                                << "" << QStringList{"11", "12"};
        QTest::addRow("player without a character") << "player" << false << "Игрок"
                                                    << "Не выбран / Выбрать" << QStringList{};
        QTest::addRow("player with a character") << "player" << true << "Игрок"
                                                 << "Арвен / Сменить" << QStringList{};
        QTest::addRow("observer") << "observer" << false << "Наблюдатель"
                                  << "" << QStringList{};
    }

    void controlsFollowTheRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, hasCharacter);
        QFETCH(QString, roleBadge);
        QFETCH(QString, ownCharacter);
        QFETCH(QStringList, memberMenus);
        const bool master = role == QLatin1String("master");
        // The byte array from toUtf8 is a temporary that lives until the end of this statement, so
        // the pointer taken from it stays valid while lobby builds the JSON.
        LobbyContent* content =
            openLobby(lobby(role.toUtf8().constData(), hasCharacter ? character(20, "Арвен") : Json(nullptr)));
        QVERIFY(content);
        QCOMPARE(content->findChild<EHStatusBadge*>(QStringLiteral("lobbyNameBadge"))->value(),
                 QStringLiteral("Тени над Вальмором"));
        QCOMPARE(content->findChild<EHStatusBadge*>(QStringLiteral("lobbyRoleBadge"))->value(), roleBadge);
        QVERIFY(!content->findChild<QWidget*>(QStringLiteral("lobbyOfflineBadge")));
        QCOMPARE(content->findChild<EHText*>(QStringLiteral("lobbyDescription"))->text(),
                 QStringLiteral("Кампания по вторникам."));
        // The lobby body has a null next_game, and the label must then not exist at all, rather
        // than be hidden or empty.
        QVERIFY(!content->findChild<QWidget*>(QStringLiteral("lobbyNextGame")));
        QVERIFY(content->findChild<QWidget*>(QStringLiteral("lobbyBackButton"))->isEnabled());

        // The master has the lobby menu and never a way out; everyone else the reverse.
        QCOMPARE(content->masterMenu() != nullptr, master);
        auto* menuButton = content->findChild<EHIconButton*>(QStringLiteral("lobbyMasterMenuButton"));
        // Presence is compared with the role in both directions, so a button shown to a player
        // fails just as one missing for the master does. Only after that is the pointer used.
        QCOMPARE(menuButton != nullptr, master);
        if (master) {
            QCOMPARE(menuButton->toolTip(), QStringLiteral("Управление лобби"));
            QCOMPARE(menuTexts(content->masterMenu()), (QStringList{"Настройки", "Следующая игра", "Приглашения"}));
        }
        auto* leave = content->findChild<EHButton*>(QStringLiteral("lobbyLeaveButton"));
        QCOMPARE(leave != nullptr, !master);
        if (leave) {
            QVERIFY(leave->isEnabled());
        }

        auto* own = content->findChild<EHCard*>(QStringLiteral("lobbyOwnCharacter"));
        // An empty expectation means that the card must be absent, which is the case for the
        // master and the observer.
        QCOMPARE(own != nullptr, !ownCharacter.isEmpty());
        if (own) {
            QCOMPARE(own->title(), QStringLiteral("Ваш персонаж"));
            auto* select = own->findChild<EHButton*>(QStringLiteral("lobbySelectCharacterButton"));
            // Subtitle and button label change together: with a character they read "Арвен /
            // Сменить", without one "Не выбран / Выбрать".
            QCOMPARE(own->subtitle() + " / " + select->label(), ownCharacter);
            QVERIFY(select->isEnabled());
        }

        // Every member in the server's order, with a menu only on the others' cards, for the master.
        QStringList menus;
        QStringList cards;
        // Membership 10 is in the lobby only when the signed-in user is not its master, so the
        // master's view has three cards and the others have four. The missing one is skipped.
        for (const int id : {10, 13, 11, 12}) {
            auto* card = content->findChild<EHCard*>(QStringLiteral("lobbyMember_%1").arg(id));
            if (card == nullptr) {
                continue;
            }
            cards << card->title() + " | " + card->subtitle() + " | " +
                         card->findChild<EHStatusBadge*>(QStringLiteral("lobbyMemberRole"))->value() + " | " +
                         card->findChild<EHText*>(QStringLiteral("lobbyMemberStatus"))->text();
            if (auto* button = card->findChild<EHIconButton*>(QStringLiteral("lobbyMemberMenuButton"))) {
                QCOMPARE(button->toolTip(), QStringLiteral("Управление участником"));
                QVERIFY(button->isEnabled());
                menus << QString::number(id);
            }
        }
        QCOMPARE(menus, memberMenus);
        // The last two cards are the same for every role, which lets one expectation serve all
        // rows whether three or four cards were found.
        QCOMPARE(cards.mid(cards.size() - 2),
                 (QStringList{"Борин | Торин | Игрок | Статус: active",
                              "Кира | Без активного персонажа | Наблюдатель | Статус: active"}));
        if (master) {
            // The role change on offer is the opposite of the member's present role. Only the
            // player can be handed the master role, so the observer's menu has two items instead
            // of three.
            QCOMPARE(menuTexts(content->memberMenu(11)),
                     (QStringList{"Сделать наблюдателем", "Передать роль мастера", "Исключить"}));
            QCOMPARE(menuTexts(content->memberMenu(12)), (QStringList{"Сделать игроком", "Исключить"}));
        }
    }

    void memberActionsSendTheirRequests_data()
    {
        QTest::addColumn<int>("memberId");
        QTest::addColumn<LobbyMemberAction>("action");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("request"); // "METHOD path body", empty when nothing is sent
        // The versions come from the lobby body: 4 for the lobby, 3 for membership 11 and 6 for
        // membership 12. Method, path and body are joined into one string, so a single comparison
        // checks the whole request.
        QTest::addRow("player to observer")
            << 11 << LobbyMemberAction::makeObserver << true << "Сделать наблюдателем"
            << R"(PATCH /lobbies/3/members/11 {"expected_lobby_version":4,"expected_membership_version":3,"role":"observer"})";
        QTest::addRow("observer to player")
            << 12 << LobbyMemberAction::makePlayer << true << "Сделать игроком"
            << R"(PATCH /lobbies/3/members/12 {"expected_lobby_version":4,"expected_membership_version":6,"role":"player"})";
        QTest::addRow("removal")
            << 12 << LobbyMemberAction::remove << true << "Исключить участника"
            << R"(DELETE /lobbies/3/members/12 {"expected_lobby_version":4,"expected_membership_version":6})";
        QTest::addRow("master role")
            << 11 << LobbyMemberAction::transferMaster << true << "Передать роль мастера"
            << R"(POST /lobbies/3/transfer-master/11 {"expected_lobby_version":4,"expected_membership_version":3})";
        // The title is still expected here, since the confirmation opens in any case; the empty
        // request says that nothing may be sent after it.
        QTest::addRow("cancelled") << 11 << LobbyMemberAction::remove << false << "Исключить участника"
                                   << "";
    }

    void memberActionsSendTheirRequests()
    {
        QFETCH(int, memberId);
        QFETCH(LobbyMemberAction, action);
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        QFETCH(QString, request);
        // A successful change also reloads the characters, so that request needs an answer too.
        f->backend->on("GET", "/characters", FakeResponse::json(Json{{"characters", Json::array()}}));
        // One wildcard answer for each writing method covers the paths of all rows; which path was
        // really called is checked later from the recorded request.
        for (const char* method : {"PATCH", "DELETE", "POST"}) {
            f->backend->on(QString::fromLatin1(method), QStringLiteral("/lobbies/3/*"), FakeResponse::empty(204));
        }
        LobbyContent* content = openLobby(lobby("master"));
        QVERIFY(content);
        const QString name = memberId == 11 ? QStringLiteral("Борин") : QStringLiteral("Кира");
        // A check macro that fails in here returns from the lambda only. The failure is recorded,
        // but the test body goes on and then usually stops at one of the waits below.
        f->answer([title, name, confirm](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            QVERIFY(dialog);
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmDialogTitle"))->text(), title);
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmDialogMessage"))->text(),
                     name + QStringLiteral(": подтвердить действие?"));
            QTest::mouseClick(confirm ? static_cast<QWidget*>(dialog->confirmButton())
                                      : static_cast<QWidget*>(dialog->cancelButton()),
                              Qt::LeftButton);
        });
        menuItem(content->memberMenu(memberId), int(action))->trigger();
        // The order of the two waits matters: the list of modals is also empty before the dialog
        // has opened, so the answer must first have been taken.
        QTRY_VERIFY(f->answers.empty());
        QTRY_VERIFY(f->navigator->openModals().isEmpty());
        // Filters by method and not by path, so a write to an unexpected address is counted as
        // well.
        const auto writes = [this] {
            QList<RecordedRequest> found;
            for (const RecordedRequest& r : f->backend->requests()) {
                if (r.method != QLatin1String("GET")) {
                    found << r;
                }
            }
            return found;
        };
        if (request.isEmpty()) {
            // Draining the events gives a request sent by mistake the time to show up before its
            // absence is checked.
            testsupport::drainEvents();
            QVERIFY(writes().isEmpty());
            QCOMPARE(lobbyLoads(), 1);
            return;
        }
        QTRY_COMPARE(writes().size(), 1);
        const RecordedRequest sent = writes().constFirst();
        QCOMPARE(sent.method + " " + sent.path + " " + bodyWithoutCommandId(sent), request);
        // The comparison above leaves out the random command id, so its presence is checked
        // separately. A missing id reads as an empty string and fails.
        QVERIFY(!QString::fromStdString(sent.json->value("command_id", std::string())).isEmpty());
        // The lobby, the list and the roster reload.
        QTRY_COMPARE(lobbyLoads(), 2);
        QTRY_VERIFY(!f->sent("GET", "/characters").isEmpty());
    }

    // A refused change shows its message and leaves the lobby as it was: nothing reloads.
    void aRefusedChangeChangesNothing()
    {
        f->backend->on("DELETE", "/lobbies/3/members/12",
                       FakeResponse::json(Json{{"message", "Версия лобби устарела."}}, 409));
        LobbyContent* content = openLobby(lobby("master"));
        f->confirmNext(true);
        menuItem(content->memberMenu(12), int(LobbyMemberAction::remove))->trigger();
        // The message starts with the title of the action; what follows is the reason and is not
        // compared.
        QTRY_VERIFY(f->navigator->currentMessage().startsWith(QStringLiteral("Исключить участника: ")));
        QCOMPARE(lobbyLoads(), 1);
        // Comparing the pointers shows that the content widget was kept in place and not built
        // again.
        QCOMPARE(screen()->content(), content);
    }

    void playerLeaves_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addRow("confirmed") << true;
        QTest::addRow("cancelled") << false;
    }

    void playerLeaves()
    {
        QFETCH(bool, confirm);
        // Leaving has its own address without a membership id, unlike the removal of a member by
        // the master.
        f->backend->on("DELETE", "/lobbies/3/membership", FakeResponse::empty(204));
        LobbyContent* content = openLobby(lobby("player"));
        f->answer([confirm](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            QVERIFY(dialog);
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmDialogTitle"))->text(),
                     QStringLiteral("Покинуть лобби"));
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmDialogMessage"))->text(),
                     QStringLiteral("Персонажи будут отвязаны от лобби."));
            QTest::mouseClick(confirm ? static_cast<QWidget*>(dialog->confirmButton())
                                      : static_cast<QWidget*>(dialog->cancelButton()),
                              Qt::LeftButton);
        });
        QVERIFY(testsupport::clickAsUser(content->findChild<QWidget*>(QStringLiteral("lobbyLeaveButton"))));
        // The cancelled row relies on this wait: it proves that the confirmation was opened and
        // answered before the test looks for a missing request.
        QTRY_VERIFY(f->answers.empty());
        if (!confirm) {
            testsupport::drainEvents();
            QVERIFY(f->sent("DELETE", "/lobbies/3/membership").isEmpty());
            // A screen that is still there means that the lobby has stayed the current page after
            // the cancellation.
            QVERIFY(screen() != nullptr);
            return;
        }
        // One route is the home page alone, so leaving has also closed the lobby screen.
        QTRY_COMPARE(f->navigator->routes().size(), 1);
        const QList<RecordedRequest> sent = f->sent("DELETE", "/lobbies/3/membership");
        QCOMPARE(sent.size(), 1);
        // The membership version is 5, that of the signed-in user's own membership 13.
        QCOMPARE(bodyWithoutCommandId(sent.first()),
                 QStringLiteral(R"({"expected_lobby_version":4,"expected_membership_version":5})"));
    }

    // The picked local date and time go out as the same instant in UTC, and the lobby shows the
    // server's answer in local time again.
    void scheduleSendsTheInstantInUtc_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("sent");
        // POSIX zones count hours west of Greenwich, so the sign is reversed: XXX-3 is three hours
        // ahead of UTC and 19:30 becomes 16:30. XXX+5 is five hours behind, and 19:30 becomes
        // 00:30 on the next day, 6 March. In the half-hour zone 19:30 less 5:30 gives 14:00.
        QTest::addRow("three hours east") << QByteArray("XXX-3") << "2027-03-05T16:30:00.000Z";
        QTest::addRow("five hours west") << QByteArray("XXX+5") << "2027-03-06T00:30:00.000Z";
        QTest::addRow("UTC") << QByteArray("UTC0") << "2027-03-05T19:30:00.000Z";
        QTest::addRow("half-hour zone") << QByteArray("XXX-5:30") << "2027-03-05T14:00:00.000Z";
    }

    void scheduleSendsTheInstantInUtc()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, sent);
        // Set before the screen opens, so every conversion in this row uses the same zone; the
        // previous one comes back when the test returns.
        LocalZone local(zone);
        // The lobby as the server has it after the change: the same instant that the request must
        // carry, and version 5, one above the version sent with it.
        Json scheduled = lobby("master");
        scheduled["next_game"] = sent.toStdString();
        scheduled["version"] = 5;
        f->backend->on("PUT", "/lobbies/3/next-game", FakeResponse::json(Json{{"lobby", scheduled}}));
        f->backend->on("GET", "/characters", FakeResponse::json(Json{{"characters", Json::array()}}));
        LobbyContent* content = openLobby(lobby("master"));
        QVERIFY(content);
        // The date dialog opens first and the time dialog follows it, so the answers are queued in
        // that order.
        f->answer([](QWidget* surface) {
            auto* dialog = qobject_cast<NextGameDateDialog*>(surface);
            QVERIFY(dialog);
            dialog->calendar()->setSelectedDate(QDate(2027, 3, 5));
            QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("nextGameDateChoose")), Qt::LeftButton);
        });
        f->answer([](QWidget* surface) {
            auto* dialog = qobject_cast<NextGameTimeDialog*>(surface);
            QVERIFY(dialog);
            dialog->timeEdit()->setTime(QTime(19, 30));
            QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("nextGameTimeChoose")), Qt::LeftButton);
        });
        // Registered only after the first load has finished, so the open content still has version
        // 4 and no game, and before the trigger, so the reload gets the scheduled lobby.
        f->backend->on("GET", "/lobbies/3", FakeResponse::json(Json{{"lobby", scheduled}}));
        menuItem(content->masterMenu(), int(LobbyMasterAction::scheduleGame))->trigger();
        QTRY_COMPARE(f->sent("PUT", "/lobbies/3/next-game").size(), 1);
        QCOMPARE(bodyWithoutCommandId(f->sent("PUT", "/lobbies/3/next-game").first()),
                 QStringLiteral(R"({"next_game":")") + sent + QStringLiteral(R"(","expected_version":4})"));
        QTRY_COMPARE(f->navigator->currentMessage(),
                     QStringLiteral("Дата игры сохранена. Уведомления поставлены в очередь."));
        EHText* when = nullptr;
        // The search starts from the current screen on each try and not from the earlier content
        // pointer, because a reload may replace the content.
        QTRY_VERIFY((when = screen()->findChild<EHText*>(QStringLiteral("lobbyNextGame"))) != nullptr);
        QCOMPARE(when->text(), QStringLiteral("Следующая игра: 05.03.2027 19:30"));
    }

    void cancellingThePickersSchedulesNothing_data()
    {
        QTest::addColumn<bool>("afterDate");
        QTest::addRow("date cancelled") << false;
        QTest::addRow("time cancelled after a date") << true;
    }

    void cancellingThePickersSchedulesNothing()
    {
        QFETCH(bool, afterDate);
        LobbyContent* content = openLobby(lobby("master"));
        // Choosing a date leads to the time dialog, which is then cancelled. In the other case
        // only one answer is queued: a time dialog opened after a cancelled date would stay open,
        // and the wait for an empty modal list would fail.
        if (afterDate) {
            f->clickInNext(QStringLiteral("nextGameDateChoose"));
            f->clickInNext(QStringLiteral("nextGameTimeCancel"));
        } else {
            f->clickInNext(QStringLiteral("nextGameDateCancel"));
        }
        menuItem(content->masterMenu(), int(LobbyMasterAction::scheduleGame))->trigger();
        QTRY_VERIFY(f->answers.empty());
        QTRY_VERIFY(f->navigator->openModals().isEmpty());
        testsupport::drainEvents();
        QVERIFY(f->sent("PUT", "/lobbies/3/next-game").isEmpty());
    }

    void pickersStartAtTheNextGameOrTomorrow_data()
    {
        // A fixed moment in UTC keeps the expectations independent of the clock and the local
        // zone.
        const QDateTime now(QDate(2026, 12, 15), QTime(18, 20), Qt::UTC);
        QTest::addColumn<QDateTime>("nextGame");
        QTest::addColumn<QDateTime>("initial");
        QTest::addRow("ahead") << now.addDays(3) << now.addDays(3);
        // A game in the past is ignored: for 12 December the picker starts on 16 December at
        // 18:20, one day after now and at the same time of day.
        QTest::addRow("past") << now.addDays(-3) << now.addDays(1);
        // The boundary case: a game at exactly this moment no longer counts as ahead, so the
        // picker starts tomorrow.
        QTest::addRow("now") << now << now.addDays(1);
        QTest::addRow("none") << QDateTime() << now.addDays(1);
    }

    void pickersStartAtTheNextGameOrTomorrow()
    {
        QFETCH(QDateTime, nextGame);
        QFETCH(QDateTime, initial);
        const QDateTime now(QDate(2026, 12, 15), QTime(18, 20), Qt::UTC);
        // The data column holds a plain QDateTime, so an invalid one stands for "no game" and is
        // turned into an empty optional here.
        const std::optional<QDateTime> given = nextGame.isValid() ? std::optional<QDateTime>(nextGame) : std::nullopt;
        QCOMPARE(NextGamePicker::initialDateTime(given, now), initial);
        // The last day depends on now alone, not on the game, so it is the same in all four rows.
        QCOMPARE(NextGamePicker::lastDate(now), QDate(2031, 1, 1));
    }

    void daysOutsideTheRangeAreGreyed()
    {
        // The second and third dates are the bounds of the range, 18 December 2026 and 1 January
        // 2031, and the first lies just inside it.
        NextGameDateDialog dialog(QDate(2026, 12, 19), QDate(2026, 12, 18), QDate(2031, 1, 1));
        QCalendarWidget* calendar = dialog.calendar();
        const QColor grey = calendar->palette().color(QPalette::Disabled, QPalette::Text);
        const QColor text = calendar->palette().color(QPalette::Active, QPalette::Text);
        // If the palette gave both states one colour, a greyed day could not be told from a normal
        // one and the checks below would prove nothing.
        QVERIFY(grey != text);
        const auto greyed = [&](const QDate& day) {
            const QTextCharFormat format = calendar->dateTextFormat(day);
            // A day without a format of its own returns a default brush, whose colour says nothing
            // about the day, so the property is asked for first.
            return format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == grey;
        };
        // The first page shows the last days of November too; the last page the first days of February.
        for (const QDate& day :
             {QDate(2026, 11, 30), QDate(2026, 12, 1), QDate(2026, 12, 17), QDate(2031, 1, 2), QDate(2031, 2, 8)}) {
            // The day is put into the failure text, because the line number alone would not tell
            // which pass of the loop failed.
            QVERIFY2(greyed(day), qPrintable(day.toString(Qt::ISODate)));
        }
        // Both bounds belong to the range and must stay normal, as must a day between them. Their
        // neighbours, 17 December and 2 January, are among the greyed days above.
        for (const QDate& day : {QDate(2026, 12, 18), QDate(2027, 6, 1), QDate(2031, 1, 1)}) {
            QVERIFY2(!greyed(day), qPrintable(day.toString(Qt::ISODate)));
        }
    }

    void settingsAreChecked_data()
    {
        QTest::addColumn<QStringList>("fields"); // name, description, chat, topic
        QTest::addColumn<QString>("result");     // the message, or the input as "name|description|chat|topic"
        // A chat may be given without a topic. Spaces around the name are cut off, and the empty
        // description and topic come back as absent, printed as "-".
        QTest::addRow("chat without topic")
            << QStringList{" Тени ", "", "-1001234567890", ""} << "Тени|-|-1001234567890|-";
        // Numbers are read leniently: a leading plus and spaces around the digits are accepted, so
        // "+15" gives 15 and " 12 " gives 12.
        QTest::addRow("everything") << QStringList{"Тени", " Описание ", "+15", " 12 "} << "Тени|Описание|15|12";
        QTest::addRow("name of spaces") << QStringList{"   ", "", "", ""} << "Введите название лобби.";
        QTest::addRow("chat not a number")
            << QStringList{"Тени", "", "12a", ""} << "ID Telegram-чата должен быть числом.";
        QTest::addRow("topic zero") << QStringList{"Тени", "", "-100", "0"}
                                    << "ID топика Telegram должен быть положительным числом.";
        QTest::addRow("topic negative") << QStringList{"Тени", "", "-100", "-5"}
                                        << "ID топика Telegram должен быть положительным числом.";
        QTest::addRow("topic not a number")
            << QStringList{"Тени", "", "-100", "x"} << "ID топика Telegram должен быть положительным числом.";
        // The topic is a valid number here; it is refused only because no chat goes with it.
        QTest::addRow("topic without chat")
            << QStringList{"Тени", "", "", "12"} << "Для топика необходимо указать ID Telegram-чата.";
        // Name, chat and topic are all wrong at once, and the name's message wins, which fixes the
        // order of the checks.
        QTest::addRow("name first") << QStringList{"", "", "x", "-1"} << "Введите название лобби.";
    }

    void settingsAreChecked()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, result);
        const auto checked = LobbySettingsDialog::validate(fields[0], fields[1], fields[2], fields[3]);
        // The result holds either a message or the accepted input. A refused row ends here, and
        // one that was wrongly accepted goes on and fails at the last comparison.
        if (const QString* message = std::get_if<QString>(&checked)) {
            QCOMPARE(*message, result);
            return;
        }
        const LobbySettingsInput& input = std::get<LobbySettingsInput>(checked);
        // Prints an absent number as "-", which cannot be confused with any real id.
        const auto number = [](const std::optional<qint64>& value) {
            return value ? QString::number(*value) : QStringLiteral("-");
        };
        QCOMPARE(input.name + "|" + input.description.value_or("-") + "|" + number(input.telegramChatId) + "|" +
                     number(input.telegramTopicId),
                 result);
    }

    // The dialog opens filled from the lobby, keeps itself open with the message of a failed check,
    // and sends what it holds with the lobby's version.
    void editSettingsSendsTheChanges()
    {
        f->backend->on("PATCH", "/lobbies/3", FakeResponse::json(Json{{"lobby", lobby("master")}}));
        f->backend->on("GET", "/characters", FakeResponse::json(Json{{"characters", Json::array()}}));
        LobbyContent* content = openLobby(lobby("master"));
        // Both attempts to save are made within one answer, because the dialog stays open after
        // the first. It is handed out once, so a second queued answer would never reach it.
        f->answer([this](QWidget* surface) {
            auto* dialog = qobject_cast<LobbySettingsDialog*>(surface);
            QVERIFY(dialog);
            QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Настройки лобби"));
            QCOMPARE(dialog->nameField()->text(), QStringLiteral("Тени над Вальмором"));
            QCOMPARE(dialog->descriptionField()->toPlainText(), QStringLiteral("Кампания по вторникам."));
            QCOMPARE(dialog->chatField()->text(), QStringLiteral("-1001234567890"));
            // A null topic in the lobby is shown as an empty field, not as 0.
            QCOMPARE(dialog->topicField()->text(), QString());
            // Zero is a number but not a positive one, so the first save must stop at the check.
            dialog->topicField()->setText(QStringLiteral("0"));
            QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("lobbySettingsSave")), Qt::LeftButton);
            // Read straight after the click without waiting, so the message has to be set during
            // the click itself, before any request could be answered.
            QVERIFY(dialog->messageText()->isVisible());
            QCOMPARE(dialog->messageText()->text(),
                     QStringLiteral("ID топика Telegram должен быть положительным числом."));
            QCOMPARE(f->navigator->openModals().size(), 1);
            dialog->nameField()->setText(QStringLiteral("Пепел"));
            dialog->topicField()->setText(QStringLiteral("12"));
            QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("lobbySettingsSave")), Qt::LeftButton);
        });
        menuItem(content->masterMenu(), int(LobbyMasterAction::settings))->trigger();
        QTRY_COMPARE(f->sent("PATCH", "/lobbies/3").size(), 1);
        // Fields that were not touched are sent as well. The chat id goes out as a JSON number
        // although the lobby body delivered it as a string.
        QCOMPARE(bodyWithoutCommandId(f->sent("PATCH", "/lobbies/3").first()),
                 QStringLiteral(R"({"name":"Пепел","description":"Кампания по вторникам.",)"
                                R"("telegram_chat_id":-1001234567890,"telegram_topic_id":12,"expected_version":4})"));
        QTRY_COMPARE(lobbyLoads(), 2);
    }

    void playerChoosesACompletedCharacter_data()
    {
        QTest::addColumn<bool>("anyCompleted");
        QTest::addRow("completed characters offered") << true;
        QTest::addRow("none completed") << false;
    }

    void playerChoosesACompletedCharacter()
    {
        QFETCH(bool, anyCompleted);
        Json characters = Json::array();
        // The draft is present in both rows and must not be offered in either; in the second it is
        // the only character, which leaves the choice empty.
        characters.push_back(Json{{"id", 30}, {"name", "Черновик"}, {"level", 1}, {"status", "draft"}});
        if (anyCompleted) {
            characters.push_back(Json{{"id", 31}, {"name", "Арвен"}, {"level", 3}, {"status", "completed"}});
            // The capital letter is deliberate data: the character is still expected among the
            // options, so the status is compared without regard to case.
            characters.push_back(Json{{"id", 32}, {"name", "Тарн"}, {"level", 7}, {"status", "Completed"}});
        }
        f->backend->on("GET", "/characters", FakeResponse::json(Json{{"characters", characters}}));
        f->backend->on("PUT", "/lobbies/3/my-character", FakeResponse::empty(204));
        LobbyContent* content = openLobby(lobby("player"));
        f->answer([anyCompleted](QWidget* surface) {
            auto* dialog = qobject_cast<LobbyChoiceDialog*>(surface);
            QVERIFY(dialog);
            QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Выберите персонажа"));
            QStringList options;
            // Options are numbered from 0 without gaps. The pointer declared in the condition is
            // looked up anew on each pass, and the first missing number ends the loop.
            for (int i = 0; auto* option = dialog->findChild<EHButton*>(QStringLiteral("lobbyChoiceOption_%1").arg(i));
                 ++i) {
                options << option->label();
            }
            if (!anyCompleted) {
                QVERIFY(options.isEmpty());
                QCOMPARE(dialog->findChild<EHText*>(QStringLiteral("lobbyChoiceEmpty"))->text(),
                         QStringLiteral("Нет завершённых персонажей."));
                // An invalid QVariant closes the choice with nothing selected, which must send no
                // request.
                dialog->finishWith(QVariant());
                return;
            }
            QCOMPARE(options, (QStringList{"Арвен — уровень 3", "Тарн — уровень 7"}));
            // The number counts the options offered, not the characters served: with the draft
            // left out, option 1 is the character with id 32.
            QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("lobbyChoiceOption_1")), Qt::LeftButton);
        });
        QVERIFY(testsupport::clickAsUser(content->findChild<QWidget*>(QStringLiteral("lobbySelectCharacterButton"))));
        QTRY_VERIFY(f->answers.empty());
        if (!anyCompleted) {
            QTRY_VERIFY(f->navigator->openModals().isEmpty());
            testsupport::drainEvents();
            QVERIFY(f->sent("PUT", "/lobbies/3/my-character").isEmpty());
            return;
        }
        QTRY_COMPARE(f->sent("PUT", "/lobbies/3/my-character").size(), 1);
        // The version sent is 5, that of the user's own membership, and not the lobby's version 4.
        QCOMPARE(bodyWithoutCommandId(f->sent("PUT", "/lobbies/3/my-character").first()),
                 QStringLiteral(R"({"character_id":32,"expected_version":5})"));
        QTRY_COMPARE(lobbyLoads(), 2);
    }

    // From the cache every change is off: the select, leave and member controls are disabled, and
    // the master's menu opens but its items do nothing.
    void offlineLobbyChangesNothing_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addRow("master") << "master";
        QTest::addRow("player") << "player";
    }

    void offlineLobbyChangesNothing()
    {
        QFETCH(QString, role);
        // The lobby has to be loaded once while the backend is still there, since that load is
        // what fills the cache read below.
        QVERIFY(openLobby(lobby(role.toUtf8().constData())));
        f->goOffline();
        // Opening again keeps the fixture's scope and its folder, and with them the cache, but
        // replaces the navigator. The first screen is destroyed by that, so no pointer to it may
        // be used from here on.
        auto* reopened = f->open<LobbyScreen>(AppRoutes::lobbyDetail, QVariant(3));
        QTRY_VERIFY(reopened->content() != nullptr);
        LobbyContent* content = reopened->content();
        QCOMPARE(content->findChild<EHStatusBadge*>(QStringLiteral("lobbyOfflineBadge"))->shownText(),
                 QStringLiteral("Сеть OFFLINE CACHE"));
        if (role == QLatin1String("master")) {
            // These are the two members whose cards carry a menu button for the master; offline
            // the buttons remain but are disabled.
            for (const int id : {11, 12}) {
                QVERIFY(!content->findChild<EHCard*>(QStringLiteral("lobbyMember_%1").arg(id))
                             ->findChild<QWidget*>(QStringLiteral("lobbyMemberMenuButton"))
                             ->isEnabled());
            }
            QVERIFY(content->findChild<QWidget*>(QStringLiteral("lobbyMasterMenuButton"))->isEnabled());
            // No answers are queued, so a dialog opened by any of these items would stay open and
            // be found in the list of modals below.
            for (QAction* item : content->masterMenu()->actions()) {
                item->trigger();
            }
            testsupport::drainEvents();
            QVERIFY(f->navigator->openModals().isEmpty());
        } else {
            QVERIFY(!content->findChild<QWidget*>(QStringLiteral("lobbyLeaveButton"))->isEnabled());
            QVERIFY(!content->findChild<QWidget*>(QStringLiteral("lobbySelectCharacterButton"))->isEnabled());
        }
        // Going back changes nothing on the server and stays possible offline for both roles.
        QVERIFY(content->findChild<QWidget*>(QStringLiteral("lobbyBackButton"))->isEnabled());
    }

    void loadErrorOffersRetry()
    {
        // The answers are given in order: the first request fails with 404 and the retry receives
        // the lobby.
        f->backend->on("GET", "/lobbies/3",
                       QList<FakeResponse>{FakeResponse::json(Json{{"message", "Not found"}}, 404),
                                           FakeResponse::json(Json{{"lobby", lobby("observer")}})});
        // Opened directly and not through openLobby, which would wait for content that the first
        // answer cannot give.
        auto* opened = f->open<LobbyScreen>(AppRoutes::lobbyDetail, QVariant(3));
        auto* error = opened->findChild<EHText*>(QStringLiteral("lobbyError"));
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("HttpFailure [bad response]: The server answered with status 404."));
        QVERIFY(testsupport::clickAsUser(opened->findChild<QWidget*>(QStringLiteral("lobbyRetry"))));
        // The content appears on the screen already open, so the retry loads again in place and
        // opens no new route.
        QTRY_VERIFY(opened->content() != nullptr);
        // The observer's badge can come only from the second answer, which shows that the retry's
        // data is what is displayed.
        QCOMPARE(opened->content()->findChild<EHStatusBadge*>(QStringLiteral("lobbyRoleBadge"))->value(),
                 QStringLiteral("Наблюдатель"));
    }
};

QTEST_MAIN(LobbyScreenTest)
#include "lobby_screen_test.moc"
