/*
 * Exercises the lobby list as a user meets it: its sections, its loading, error, empty and offline
 * states, and the ways out of it by creating, joining or opening a lobby. A test registers the
 * backend's answers, opens the list and clicks, then polls the navigator's routes and messages and
 * the recorded requests. A dialog is handled by a callback given to the fixture before the click
 * that opens it. The fixture is renewed around each test, and the offline test also replaces it
 * midway to get an empty cache.
 */
#include "lobby_screen_fixture.h"

#include "features/campaigns/presentation/lobbies_screen.h"
#include "features/campaigns/presentation/lobby_dialogs.h"
#include "features/campaigns/presentation/lobby_screen.h"
#include "features/campaigns/presentation/lobby_settings_dialog.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_main_navigation.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"

using namespace lobbytest;

namespace {

// Wraps an array of lobbies in the object that GET /lobbies answers with.
Json list(Json lobbies)
{
    return Json{{"lobbies", std::move(lobbies)}};
}

// What the list shows, top to bottom: each section's title, then its cards as
// "name | subtitle | role badge | status", or its empty text.
QStringList shownSections(QWidget* screen)
{
    QStringList lines;
    // Sections are visited in this fixed order, not by their place on the screen; just the cards
    // inside a section are ordered by position.
    for (const char* key : {"player", "master", "observer"}) {
        auto* section = screen->findChild<QWidget*>(QStringLiteral("lobbySection_") + QLatin1String(key));
        if (section == nullptr) {
            // A section may be missing altogether, as the observer section is when the user
            // observes no lobby. It then adds no lines.
            continue;
        }
        lines << section->findChild<EHText*>(QStringLiteral("lobbySectionTitle"))->text();
        if (auto* none = section->findChild<EHText*>(QStringLiteral("lobbySectionEmpty"))) {
            lines << none->text();
        }
        QList<EHCard*> cards = section->findChildren<EHCard*>();
        // findChildren() follows the object tree, not the layout, so the cards are sorted by
        // height on the screen. y() is relative to the parent, which works as long as a section's
        // cards share one.
        std::sort(cards.begin(), cards.end(), [](EHCard* a, EHCard* b) { return a->y() < b->y(); });
        for (EHCard* card : cards) {
            // For example "Тени | Мастер: Ада | Мастер | Статус: active". A card without its badge
            // or status widget isn't tolerated here.
            lines << card->title() + " | " + card->subtitle() + " | " +
                         card->findChild<EHStatusBadge*>(QStringLiteral("lobbyCardRole"))->value() + " | " +
                         card->findChild<EHText*>(QStringLiteral("lobbyCardStatus"))->text();
        }
    }
    return lines;
}

} // namespace

class LobbiesScreenTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> f;

    // Each call opens the list anew and gives back the screen then shown; pointers to an earlier
    // one should be replaced by the result.
    LobbiesScreen* openList() { return f->open<LobbiesScreen>(AppRoutes::lobbies); }

    // Puts the text straight into the inner line edit, without key events. If the field is
    // missing, QVERIFY2 marks the test as failed but returns from this helper only, and the caller
    // goes on.
    static void typeInto(QWidget* surface, const char* field, const QString& text)
    {
        auto* edit = surface->findChild<QLineEdit*>(QLatin1String(field));
        QVERIFY2(edit, field);
        edit->setText(text);
    }

private Q_SLOTS:
    // Runs before each data row too, so rows don't see one another's requests or routes.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void listsLobbiesByRole_data()
    {
        // The answer travels as dumped text, so the column needs no registered JSON type; the test
        // parses it again.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("shown");
        // The player section stays with its empty text when there is nothing in it, while the
        // observer section is left out.
        QTest::addRow("only a master") << QString::fromStdString(
                                              list(Json::array({summary(1, "Тени", "master", "Ада")})).dump())
                                       << QStringList{"Где я игрок", "Пока нет лобби.", "Где я мастер",
                                                      "Тени | Мастер: Ада | Мастер | Статус: active"};
        // The roles are mixed on purpose. Lobbies 2 and 5 must land in the player section in that
        // order, 3 under master and 1 under observer. Lobby 4 has the role "guest", which matches
        // no section, so it appears nowhere.
        Json mixed = Json::array({summary(1, "Тени", "observer"), summary(2, "Пепел", "player", "Борин"),
                                  summary(3, "Штормы", "master", "Ада"), summary(4, "Иное", "guest"),
                                  summary(5, "Руины", "player")});
        // Index 4 is the fifth lobby, "Руины". The status is shown as the server sends it, and an
        // archived lobby isn't filtered out.
        mixed[4]["status"] = "archived";
        QTest::addRow("every role, in the server's order")
            << QString::fromStdString(list(mixed).dump())
            << QStringList{"Где я игрок",
                           "Пепел | Мастер: Борин | Игрок | Статус: active",
                           "Руины | Мастер: Мира | Игрок | Статус: archived",
                           "Где я мастер",
                           "Штормы | Мастер: Ада | Мастер | Статус: active",
                           "Где я наблюдатель",
                           "Тени | Мастер: Мира | Наблюдатель | Статус: active"};
    }

    void listsLobbiesByRole()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, shown);
        f->backend->on("GET", "/lobbies", FakeResponse::json(Json::parse(answer.toStdString())));
        LobbiesScreen* screen = openList();
        QVERIFY(screen);
        // Both rows have a master section, so its appearance tells that the answer has been laid
        // out.
        QTRY_VERIFY(screen->findChild<QWidget*>(QStringLiteral("lobbySection_master")));
        QCOMPARE(shownSections(screen), shown);
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("lobbiesOfflineBadge"))->isVisible());
    }

    // Loading, then the error with "Повторить", which loads again; an empty list has its own text,
    // and both buttons stay on in every state.
    void loadingErrorRetryAndEmpty()
    {
        // The first load fails after 300 ms, which leaves time to see the loading state; the retry
        // gets the second answer.
        f->backend->on(
            "GET", "/lobbies",
            QList<FakeResponse>{
                FakeResponse::json(Json{{"message", "Сервер недоступен"}}, 500).after(std::chrono::milliseconds(300)),
                FakeResponse::json(list(Json::array()))});
        LobbiesScreen* screen = openList();
        auto* loading = screen->findChild<QWidget*>(QStringLiteral("lobbiesLoading"));
        QTRY_VERIFY(loading->isVisible());
        auto* error = screen->findChild<EHText*>(QStringLiteral("lobbiesError"));
        QTRY_VERIFY(error->isVisible());
        // The text comes from the failure and its status; the message in the server's body isn't
        // shown.
        QCOMPARE(error->text(), QStringLiteral("HttpFailure [bad response]: The server answered with status 500."));
        for (const char* name : {"createLobbyButton", "joinLobbyButton"}) {
            QVERIFY(screen->findChild<QWidget*>(QLatin1String(name))->isEnabled());
        }
        QVERIFY(testsupport::clickAsUser(screen->findChild<QWidget*>(QStringLiteral("lobbiesRetry"))));
        auto* empty = screen->findChild<EHText*>(QStringLiteral("lobbiesEmpty"));
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("Вы пока не состоите ни в одном лобби."));
        // One request from opening the list and one from the retry, so the screen didn't try again
        // by itself.
        QCOMPARE(f->sent("GET", "/lobbies").size(), 2);
    }

    // Offline the list comes from the cache with its badge; without a cache the error says so.
    // Creating offline fails with its message and the list stays as it was.
    void offlineReadsTheCacheAndWritesFail()
    {
        f->backend->on("GET", "/lobbies", FakeResponse::json(list(Json::array({summary(1, "Тени", "player")}))));
        LobbiesScreen* screen = openList();
        // The online load has to finish before the connection goes, because it fills the cache
        // that the second screen reads.
        QTRY_VERIFY(screen->findChild<EHCard*>(QStringLiteral("lobbyCard_1")));
        f->goOffline();
        screen = openList();
        auto* badge = screen->findChild<EHStatusBadge*>(QStringLiteral("lobbiesOfflineBadge"));
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->shownText(), QStringLiteral("Сеть OFFLINE CACHE"));
        QVERIFY(screen->findChild<EHCard*>(QStringLiteral("lobbyCard_1"))->isVisible());

        // Set before the click, since the dialog opened by the button is what the callback works
        // on. It saves through the dialog's method and not its button.
        f->answer([](QWidget* surface) {
            typeInto(surface, "lobbyNameField", QStringLiteral("Новое"));
            qobject_cast<LobbySettingsDialog*>(surface)->save();
        });
        QVERIFY(testsupport::clickAsUser(screen->findChild<QWidget*>(QStringLiteral("createLobbyButton"))));
        // Just the start is compared; what follows is the text of the connection failure.
        QTRY_VERIFY(f->navigator->currentMessage().startsWith(QStringLiteral("Не удалось создать лобби: ")));
        QCOMPARE(f->navigator->currentRoute()->page(), screen);
        // Four lines: the player title with its one card, and the master title with its empty
        // text.
        QCOMPARE(shownSections(screen).size(), 4);

        // A fresh folder, nothing cached, and the connection drops.
        f = std::make_unique<Fixture>();
        f->backend->on("GET", "/lobbies", FakeResponse::drop());
        screen = openList();
        auto* error = screen->findChild<EHText*>(QStringLiteral("lobbiesError"));
        QTRY_VERIFY(error->isVisible());
        // The error may carry a prefix before this sentence, so the end is what counts.
        QVERIFY(
            error->text().endsWith(QStringLiteral("Lobby data is unavailable offline and has no cached snapshot.")));
    }

    void createOpensTheNewLobby_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addRow("saved") << true;
        QTest::addRow("cancelled") << false;
    }

    void createOpensTheNewLobby()
    {
        QFETCH(bool, save);
        f->backend->on("GET", "/lobbies", FakeResponse::json(list(Json::array())));
        // Creating answers with lobby 3, and opening its page then loads that lobby by itself, so
        // both answers are needed.
        f->backend->on("POST", "/lobbies", FakeResponse::json(Json{{"lobby", lobby("master")}}, 201));
        f->backend->on("GET", "/lobbies/3", FakeResponse::json(Json{{"lobby", lobby("master")}}));
        LobbiesScreen* screen = openList();
        QTRY_VERIFY(screen->findChild<EHText*>(QStringLiteral("lobbiesEmpty"))->isVisible());
        // The flag is captured by value because the callback runs later, from inside the dialog.
        f->answer([save](QWidget* surface) {
            QCOMPARE(surface->findChild<QLabel*>(QStringLiteral("lobbyDialogTitle"))->text(),
                     QStringLiteral("Новое лобби"));
            // The spaces around the name are there to be trimmed: the body checked below has the
            // bare name.
            typeInto(surface, "lobbyNameField", QStringLiteral("  Тени над Вальмором "));
            typeInto(surface, "lobbyChatField", QStringLiteral("-1001234567890"));
            QTest::mouseClick(surface->findChild<QWidget*>(save ? QStringLiteral("lobbySettingsSave")
                                                                : QStringLiteral("lobbySettingsCancel")),
                              Qt::LeftButton);
        });
        QVERIFY(testsupport::clickAsUser(screen->findChild<QWidget*>(QStringLiteral("createLobbyButton"))));
        if (!save) {
            QTRY_VERIFY(f->navigator->openModals().isEmpty());
            // Gives a request wrongly started by the cancelled dialog the chance to go out before
            // its absence is checked.
            testsupport::drainEvents();
            QVERIFY(f->sent("POST", "/lobbies").isEmpty());
            return;
        }
        QTRY_COMPARE(f->navigator->currentRoute()->name(), QStringLiteral("/lobbies/detail"));
        QCOMPARE(f->navigator->currentRoute()->argument(), QVariant(3));
        // The command id is taken out because it can't be predicted. The chat id typed as text
        // goes out as a number, and the fields left empty go out as null.
        QCOMPARE(bodyWithoutCommandId(f->sent("POST", "/lobbies").constFirst()),
                 QStringLiteral(R"({"name":"Тени над Вальмором","description":null,"telegram_chat_id":-1001234567890,)"
                                R"("telegram_topic_id":null})"));
        // The list under the new lobby reloads.
        QTRY_COMPARE(f->sent("GET", "/lobbies").size(), 2);
    }

    // Status 0 marks the rows in which nothing may be sent. An empty message with another status
    // means that joining succeeds.
    void joinsWithAnInvitationCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addRow("code with spaces") << "  abc " << 200 << "";
        QTest::addRow("empty") << "" << 0 << "";
        QTest::addRow("only spaces") << "   " << 0 << "";
        QTest::addRow("expired") << "abc" << 422 << "Не удалось принять приглашение: Срок действия приглашения истёк.";
        QTest::addRow("unknown refusal")
            << "abc" << 500
            << "Не удалось принять приглашение: Сервер не смог принять приглашение. Проверьте код и попробуйте снова.";
    }

    void joinsWithAnInvitationCode()
    {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QFETCH(QString, message);
        f->backend->on("GET", "/lobbies", FakeResponse::json(list(Json::array())));
        f->backend->on("GET", "/lobbies/3", FakeResponse::json(Json{{"lobby", lobby("player")}}));
        // The default is a body without an error code, which the 500 row uses to reach the general
        // refusal text.
        Json answer = Json{{"message", "Server Error"}};
        if (status == 200) {
            answer = Json{{"membership", {{"id", 13}, {"lobby_id", 3}}}};
        } else if (status == 422) {
            answer = Json{{"message", "x"}, {"errors", {{"token", Json::array({"INVITATION_EXPIRED"})}}}};
        }
        // For status 0 a working path is registered all the same, and no POST at all may be
        // recorded in those rows. The typed "  abc " reaches this path only once trimmed.
        f->backend->on("POST", "/lobby-invitations/abc/accept", FakeResponse::json(answer, status == 0 ? 200 : status));
        LobbiesScreen* screen = openList();
        QTRY_VERIFY(screen->findChild<EHText*>(QStringLiteral("lobbiesEmpty"))->isVisible());
        f->answer([typed](QWidget* surface) {
            QCOMPARE(surface->findChild<QLabel*>(QStringLiteral("lobbyDialogTitle"))->text(),
                     QStringLiteral("Приглашение в лобби"));
            typeInto(surface, "invitationCodeField", typed);
            QTest::mouseClick(surface->findChild<QWidget*>(QStringLiteral("invitationEntryAccept")), Qt::LeftButton);
        });
        QVERIFY(testsupport::clickAsUser(screen->findChild<QWidget*>(QStringLiteral("joinLobbyButton"))));
        QTRY_VERIFY(f->navigator->openModals().isEmpty());
        // Looks at all recorded requests and not at one path, since an empty code could have
        // produced a different address.
        if (status == 0) {
            testsupport::drainEvents();
            for (const RecordedRequest& request : f->backend->requests()) {
                QVERIFY2(request.method != QLatin1String("POST"), qPrintable(request.path));
            }
            QCOMPARE(f->navigator->currentRoute()->page(), screen);
            return;
        }
        // A successful join opens the lobby named in the answer's membership: lobby_id 3, not the
        // membership's own id 13.
        if (message.isEmpty()) {
            QTRY_COMPARE(f->navigator->currentRoute()->name(), QStringLiteral("/lobbies/detail"));
            QCOMPARE(f->navigator->currentRoute()->argument(), QVariant(3));
            QCOMPARE(f->sent("POST", "/lobby-invitations/abc/accept").size(), 1);
        } else {
            // After a refusal the user stays on the same list and reads the reason in the
            // navigator's message.
            QTRY_COMPARE(f->navigator->currentMessage(), message);
            QCOMPARE(f->navigator->currentRoute()->page(), screen);
        }
    }

    // The main navigation's "Лобби" leads here from the roster; from here a card opens its lobby,
    // and "Назад" there comes back to this list.
    void navigatesBetweenRosterListAndLobby()
    {
        // The test starts on the roster, so the character list and the sync push get answers as
        // well.
        f->backend->on("GET", "/characters", FakeResponse::json(Json{{"characters", Json::array()}}));
        f->backend->on("POST", "/sync/push", FakeResponse::json(Json{{"accepted", Json::array()}}));
        f->backend->on("GET", "/lobbies", FakeResponse::json(list(Json::array({summary(3, "Тени", "player")}))));
        f->backend->on("GET", "/lobbies/3", FakeResponse::json(Json{{"lobby", lobby("player")}}));
        QWidget* roster = f->open<QWidget>(AppRoutes::characters);
        QVERIFY(testsupport::clickAsUser(roster->findChild<QWidget*>(QStringLiteral("sectionLobbies"))));
        QTRY_COMPARE(f->navigator->currentRoute()->name(), QStringLiteral("/lobbies"));
        QCOMPARE(f->navigator->routes().size(), 2);
        auto* screen = qobject_cast<LobbiesScreen*>(f->navigator->currentRoute()->page());
        QVERIFY(screen);
        // Choosing the section already shown does nothing.
        screen->findChild<EHMainNavigation*>()->choose(EHMainSection::lobbies);
        testsupport::drainEvents();
        // Compares the page itself and not the route's name, so a second list opened in place of
        // the first would be noticed.
        QCOMPARE(f->navigator->currentRoute()->page(), screen);

        EHCard* card = nullptr;
        // The card doesn't exist until the list has loaded, so the lookup is repeated inside the
        // polling macro, and the assignment keeps the pointer it finally finds.
        QTRY_VERIFY((card = screen->findChild<EHCard*>(QStringLiteral("lobbyCard_3"))) != nullptr);
        QVERIFY(testsupport::clickAsUser(card));
        QTRY_COMPARE(f->navigator->currentRoute()->name(), QStringLiteral("/lobbies/detail"));
        QCOMPARE(f->navigator->currentRoute()->argument(), QVariant(3));
        auto* lobbyScreen = qobject_cast<LobbyScreen*>(f->navigator->currentRoute()->page());
        // The content is null until the lobby has arrived; the way back is tried only after that.
        QTRY_VERIFY(lobbyScreen->content() != nullptr);
        QVERIFY(testsupport::clickAsUser(lobbyScreen->findChild<QWidget*>(QStringLiteral("lobbyBackButton"))));
        // Going back must show the very same screen object, which proves that the list stayed on
        // the stack below the lobby.
        QTRY_COMPARE(f->navigator->currentRoute()->page(), screen);
    }
};

// These tests click on widgets, so they need the QApplication that this macro sets up.
QTEST_MAIN(LobbiesScreenTest)
#include "lobbies_screen_test.moc"
