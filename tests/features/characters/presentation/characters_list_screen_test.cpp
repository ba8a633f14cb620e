/*
 * Drives the character list screen through a real navigator and AppScope while a fake backend
 * answers its HTTP requests. A test first registers the answers for /characters, then calls
 * openScreen, which stores a session, builds the router and navigator and pushes the characters
 * route. Cards appear asynchronously, so tests wait for them by object name before touching them,
 * and confirmation dialogs are answered by a responder installed beforehand. The checks look at
 * both sides: the widgets on screen and the requests the backend recorded. Backend, folder, scope,
 * router and navigator are rebuilt for each test and torn down in dependency order.
 */
#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/confirm_dialog.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "core/logging/app_navigator_observer.h"
#include "features/auth/data/auth_session_store.h"
#include "features/characters/presentation/character_card.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "shared/ui/eh_lazy_list.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_link.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Builds one roster entry as the server would send it. Level, class, race and avatar are fixed, so
// tests can compare the full level line without spelling out each field.
Json character(int id, const char* name, const char* status = "completed")
{
    Json item;
    item["id"] = id;
    item["name"] = name;
    item["level"] = 3;
    item["class_name"] = "Волшебник";
    item["race_name"] = "Эльф";
    item["status"] = status;
    // The avatar is sent as a text, since a JSON number under this key makes the entry fail to
    // read.
    item["avatar"] = "4";
    return item;
}

Json roster(std::initializer_list<Json> items)
{
    Json body;
    // Set to an array explicitly so that an empty roster is sent as [] and not as null.
    body["characters"] = Json::array();
    for (const Json& item : items) {
        body["characters"].push_back(item);
    }
    return body;
}

// An inbox with nothing in it and no further page, used as the standing answer to /notifications.
Json emptyInbox()
{
    Json body;
    body["notifications"] = Json::array();
    body["unread_count"] = 0;
    body["next_before_id"] = nullptr;
    return body;
}

} // namespace

// The home screen on a real navigator and composition root, talking to a fake backend over HTTP.
class CharactersListScreenTest : public QObject {
    Q_OBJECT

private:
    // Declared in dependency order, each object using ones above it. Members are destroyed in
    // reverse, which matches the explicit order in cleanup().
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;

    // Register the /characters answer before calling this, because showing the screen starts the
    // load. Returns null if no route is current or its page is of another type, which callers
    // check with QVERIFY or rely on not happening.
    CharactersListScreen* openScreen(int width = 1280)
    {
        const AppConfig config = AppConfig::inFolder(m_backend->baseUrl(), m_dir->path());
        m_scope = std::make_unique<AppScope>(config);
        const std::shared_ptr<AuthSessionStore> store = testsupport::await(m_scope->authSessionStoreProvider());
        // The session must be saved before the screen is pushed, so that the screen starts out
        // signed in.
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("7"),
                                                   QStringLiteral("Ada"), QStringLiteral("ada@example.test")}));
        m_router = std::make_unique<AppRouter>(*m_scope);
        // The lambda keeps a raw pointer to the router, so m_router has to outlive m_navigator.
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        m_navigator->addObserver(&m_scope->appNavigatorObserverProvider());
        m_navigator->resize(width, 720);
        // A blank page sits at the bottom, and the characters screen is pushed on top of it by
        // name, passing through the router's route table.
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        // Started without waiting for the returned task, as the test has to go on while the route
        // is open. The processEvents call below lets pending work run before the current route is
        // read.
        runDetached(m_navigator->pushNamed(AppRoutes::characters));
        QCoreApplication::processEvents();
        Route* route = m_navigator->currentRoute();
        return route ? qobject_cast<CharactersListScreen*>(route->page()) : nullptr;
    }

    // Counts only cards that exist as widgets right now. With a long roster that is far fewer than
    // the number of characters.
    QList<CharacterCard*> cards() const { return m_navigator->findChildren<CharacterCard*>(); }

    // Looks the card up by its object name, for example characterCard_3 for id 3, and polls for up
    // to 5 seconds while events are processed. Call it again after a reload or a scroll instead of
    // keeping the pointer, since cards may be rebuilt.
    CharacterCard* waitForCard(qint64 id) const
    {
        CharacterCard* found = nullptr;
        const bool appeared = QTest::qWaitFor(
            [&] {
                found = m_navigator->findChild<CharacterCard*>(QStringLiteral("characterCard_%1").arg(id));
                return found != nullptr;
            },
            5000);
        if (!appeared || found == nullptr) {
            // QVERIFY cannot be used here because it returns without a value. qFatal ends the
            // whole test program, so callers may use the result without a null check.
            qFatal("character card %lld never appeared", qlonglong(id));
        }
        return found;
    }

    // Installs the answer to a confirmation dialog, so it must be called before the delete that
    // opens the dialog. True clicks the confirm button, false the cancel button.
    void answerNextDialog(bool confirm)
    {
        m_navigator->setModalResponder([confirm](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            // A failure here returns from the lambda only. It is recorded, but the test function
            // itself carries on.
            QVERIFY(dialog);
            QTest::mouseClick(confirm ? static_cast<QWidget*>(dialog->confirmButton())
                                      : static_cast<QWidget*>(dialog->cancelButton()),
                              Qt::LeftButton);
        });
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        // Showing the screen also loads the inbox, so every test gets this answer even when it is
        // about something else.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/notifications"), FakeResponse::json(emptyInbox()));
    }

    // Users go before what they use: the navigator holds pages and a pointer to the router, the
    // router refers to the scope, and the scope talks to the backend and keeps its files in the
    // folder.
    void cleanup()
    {
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    void showsRosterInServerOrderWithAlternatingAccents()
    {
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      FakeResponse::json(roster({character(1, "Арвен"), character(2, "Борин"), character(3, "Кира")})));
        CharactersListScreen* screen = openScreen();
        QVERIFY(screen);
        // Waits for the last entry, so the count below is not taken while the roster is still
        // loading.
        waitForCard(3);
        const QList<CharacterCard*> shown = cards();
        QCOMPARE(shown.size(), 3);
        // Layout order is the server's order.
        QList<CharacterCard*> ordered = shown;
        // findChildren follows the object tree, which need not match the layout, so the cards are
        // sorted by vertical position before names and accents are compared.
        std::sort(ordered.begin(), ordered.end(), [](CharacterCard* a, CharacterCard* b) { return a->y() < b->y(); });
        QCOMPARE(ordered[0]->item().name, QStringLiteral("Арвен"));
        QCOMPARE(ordered[2]->item().name, QStringLiteral("Кира"));
        // Accents go by position, starting with teal: rows 0, 1 and 2 give teal, amber, teal.
        QCOMPARE(ordered[0]->accentColor(), CharactersListScreen::tealAccent);
        QCOMPARE(ordered[1]->accentColor(), CharactersListScreen::amberAccent);
        QCOMPARE(ordered[2]->accentColor(), CharactersListScreen::tealAccent);
        QCOMPARE(ordered[0]->findChild<EHText*>(QStringLiteral("characterLevelLine"))->text(),
                 QStringLiteral("Уровень 3 Волшебник / Эльф"));
        QCOMPARE(ordered[0]->findChild<EHStatusBadge*>(QStringLiteral("characterStatus"))->value(),
                 QStringLiteral("completed"));
        // The first show pushed the queue (nothing queued) and loaded the inbox.
        QTRY_VERIFY(!m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/notifications")).isEmpty());
    }

    void emptyRosterShowsNoCardsButKeepsTheFrame()
    {
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"), FakeResponse::json(roster({})));
        CharactersListScreen* screen = openScreen();
        QVERIFY(screen);
        // With no card to wait for, the provider's state shows that the load has ended. Without
        // this wait, the empty check could pass simply because nothing had arrived yet.
        QTRY_VERIFY(m_scope->charactersListProvider().state().hasData());
        QCoreApplication::processEvents();
        QVERIFY(cards().isEmpty());
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("mainNavigation")));
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("syncStatus")));
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("createCharacterButton"))->isVisible());
    }

    // One window width on each side of the switch: 1280 leaves room for the wide card layout, 480
    // does not.
    void cardLayoutSwitchesAt520_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("wide");
        QTest::addRow("desktop") << 1280 << true;
        QTest::addRow("narrow window") << 480 << false;
    }

    void cardLayoutSwitchesAt520()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, wide);
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      FakeResponse::json(roster({character(1, "Арвен")})));
        QVERIFY(openScreen(windowWidth));
        CharacterCard* card = waitForCard(1);
        // Retried because the card can exist before it has been given its final width.
        QTRY_COMPARE(card->isWideLayout(), wide);
        // Ties the layout flag to the real width: a card is wide exactly when it reaches
        // wideCardWidth.
        QCOMPARE(card->width() >= CharactersListScreen::wideCardWidth, wide);
    }

    void unfinishedCharacterOpensTheWizardAndFinishedOneTheSheet()
    {
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      FakeResponse::json(roster({character(1, "Арвен"), character(2, "Черновик", "draft")})));
        CharactersListScreen* screen = openScreen();
        waitForCard(2);
        screen->openCharacter(waitForCard(2)->item());
        QCOMPARE(m_navigator->currentRoute()->name(), QString(AppRoutes::characterWizard));
        // The wizard is opened without an argument, while the sheet below receives the character's
        // id.
        QVERIFY(!m_navigator->currentRoute()->argument().isValid());
        // Back to the list first, so that the second openCharacter starts from the same place as
        // the first.
        m_navigator->pop();
        QCoreApplication::processEvents();
        screen->openCharacter(waitForCard(1)->item());
        QCOMPARE(m_navigator->currentRoute()->name(), QString(AppRoutes::characterSheet));
        QCOMPARE(m_navigator->currentRoute()->argument().toInt(), 1);
    }

    void returningFromAScreenAboveReloadsTheRoster()
    {
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      FakeResponse::json(roster({character(1, "Арвен")})));
        CharactersListScreen* screen = openScreen();
        waitForCard(1);
        // The first load and the reload after the start-up sync both end before the count is taken;
        // on a slow machine the card can show up between them.
        QTRY_COMPARE(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters")).size(), 2);
        // The second request being recorded does not mean its answer has been applied, so the
        // state must settle too. Otherwise a load still running could blur the count that follows.
        QTRY_VERIFY(m_scope->charactersListProvider().state().hasData() &&
                    !m_scope->charactersListProvider().state().isLoading());
        screen->openCharacter(waitForCard(1)->item());
        m_navigator->pop();
        // Two loads happened before leaving, so coming back must bring the total to exactly three.
        QTRY_COMPARE(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters")).size(), 3);
    }

    void deleteAsksThenDeletesAndReloads()
    {
        // The roster loses the character once the server has deleted it.
        FakeBackend* backend = m_backend.get();
        // The answer is worked out per request: until a DELETE for character 1 has been recorded
        // both characters are returned, afterwards only the second. The reload therefore shows the
        // effect of the delete.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"), [backend](const RecordedRequest&) {
            if (backend->requestsTo(QStringLiteral("DELETE"), QStringLiteral("/characters/1")).isEmpty()) {
                return FakeResponse::json(roster({character(1, "Арвен"), character(2, "Борин")}));
            }
            return FakeResponse::json(roster({character(2, "Борин")}));
        });
        // The 300 ms delay keeps the delete in flight long enough to observe the busy button.
        m_backend->on(QStringLiteral("DELETE"), QStringLiteral("/characters/1"), FakeResponse::empty(204).after(300ms));
        CharactersListScreen* screen = openScreen();
        CharacterCard* card = waitForCard(1);
        QString dialogText;
        // A responder of its own, not answerNextDialog, because the message has to be read before
        // the click closes the dialog.
        m_navigator->setModalResponder([&dialogText](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            QVERIFY(dialog);
            dialogText = dialog->findChild<QLabel*>(QStringLiteral("confirmDialogMessage"))->text();
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        });
        // Not awaited: awaiting would return only after the delete had ended, and the busy state
        // in between could not be checked.
        runDetached(screen->deleteCharacter(card->item()));
        // While the server works, the card's button is busy and disabled; the other card is not.
        QTRY_VERIFY(screen->isDeleting(1));
        // Fetched anew instead of reusing the earlier pointer, as the card may have been rebuilt
        // since.
        CharacterCard* busy = waitForCard(1);
        QCOMPARE(busy->deleteButton()->text(), QStringLiteral("Удаление..."));
        QVERIFY(!busy->deleteButton()->isEnabled());
        QVERIFY(waitForCard(2)->deleteButton()->isEnabled());
        QCOMPARE(dialogText, QStringLiteral("Персонаж \"Арвен\" будет удалён. Это действие нельзя отменить."));

        QTRY_VERIFY_WITH_TIMEOUT(!screen->isDeleting(1), 5000);
        // Down from two cards to one only once the reload has applied the shorter roster.
        QTRY_COMPARE(cards().size(), 1);
        QCOMPARE(m_backend->requestsTo(QStringLiteral("DELETE"), QStringLiteral("/characters/1")).size(), 1);
    }

    void cancelledDeleteSendsNothing()
    {
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      FakeResponse::json(roster({character(1, "Арвен")})));
        CharactersListScreen* screen = openScreen();
        CharacterCard* card = waitForCard(1);
        answerNextDialog(false);
        // Awaiting is fine here, because the cancelled dialog ends the task and there is no busy
        // phase to look at. Once it returns, the absence of a DELETE is final.
        testsupport::await(screen->deleteCharacter(card->item()));
        QVERIFY(!screen->isDeleting(1));
        QVERIFY(m_backend->requestsTo(QStringLiteral("DELETE"), QStringLiteral("/characters/1")).isEmpty());
    }

    void failedDeleteShowsTheServersMessageAndRestoresTheButton()
    {
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      FakeResponse::json(roster({character(1, "Арвен")})));
        Json error;
        error["message"] = "Персонаж участвует в лобби.";
        // Status 422 with a message body: the server refuses the delete, and the character stays
        // in the roster.
        m_backend->on(QStringLiteral("DELETE"), QStringLiteral("/characters/1"), FakeResponse::json(error, 422));
        CharactersListScreen* screen = openScreen();
        CharacterCard* card = waitForCard(1);
        answerNextDialog(true);
        testsupport::await(screen->deleteCharacter(card->item()));
        QVERIFY(m_navigator->currentMessage().startsWith(QStringLiteral("Не удалось удалить персонажа: ")));
        // Together with the line above, requires some text to follow the fixed lead-in, so that a
        // bare prefix does not pass.
        QVERIFY(m_navigator->currentMessage().size() > QStringLiteral("Не удалось удалить персонажа: ").size());
        QVERIFY(!screen->isDeleting(1));
        QCOMPARE(waitForCard(1)->deleteButton()->text(), QStringLiteral("Удалить"));
        QVERIFY(waitForCard(1)->deleteButton()->isEnabled());
    }

    void failedLoadShowsErrorAndRetryReloads()
    {
        Json error;
        error["message"] = "Сервер недоступен.";
        // The first load and the screen's own start-up reload both fail; only the retry succeeds, so
        // the error stays on screen until the button is pressed, however busy the machine is.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      QList<FakeResponse>{FakeResponse::json(error, 500), FakeResponse::json(error, 500),
                                          FakeResponse::json(roster({character(1, "Арвен")}))});
        CharactersListScreen* screen = openScreen();
        QVERIFY(screen);
        auto* errorText = screen->findChild<EHText*>(QStringLiteral("charactersError"));
        QTRY_VERIFY(errorText->isVisible());
        QTRY_COMPARE(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters")).size(), 2);
        // Checked again after the second request, since the reload must not leave the screen
        // without its error.
        QTRY_VERIFY(errorText->isVisible());
        QVERIFY(!errorText->text().isEmpty());
        auto* retry = screen->findChild<QAbstractButton*>(QStringLiteral("charactersRetry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        // The card of the third answer proves that the button started a new load.
        waitForCard(1);
    }

    // A long roster builds only the cards in view, each as tall as the list measured it; scrolling
    // builds the cards coming into view and drops those leaving it, and a card built again while
    // its character is being deleted still shows the busy button.
    void longRosterBuildsOnlyTheCardsInView_data()
    {
        // Both layouts are covered because card height, and with it the number of cards in view,
        // depends on the width.
        QTest::addColumn<int>("windowWidth");
        QTest::addRow("wide cards") << 1280;
        QTest::addRow("narrow cards") << 480;
    }

    void longRosterBuildsOnlyTheCardsInView()
    {
        QFETCH(int, windowWidth);
        Json body;
        body["characters"] = Json::array();
        for (int id = 1; id <= 300; ++id) {
            body["characters"].push_back(
                character(id, id == 2 ? "Очень длинное имя персонажа, которое не помещается в строку" : "Герой"));
        }
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"), FakeResponse::json(body));
        // Three seconds keep the delete of character 1 running while the list is scrolled to the
        // end and back.
        m_backend->on(QStringLiteral("DELETE"), QStringLiteral("/characters/1"), FakeResponse::empty(204).after(3s));
        CharactersListScreen* screen = openScreen(windowWidth);
        waitForCard(1);
        const QList<CharacterCard*> built = cards();
        // The bound of 20 is loose on purpose: it shows that 300 characters do not mean 300
        // widgets, without fixing the exact count for a window.
        QVERIFY2(built.size() < 20, qPrintable(QString::number(built.size())));
        for (CharacterCard* card : built) {
            // The height given by the list must equal what the built card asks for, or cards would
            // be clipped or leave gaps.
            QCOMPARE(card->height(), card->sizeHint().height());
            QCOMPARE(card->isWideLayout(), windowWidth == 1280);
        }

        answerNextDialog(true);
        runDetached(screen->deleteCharacter(waitForCard(1)->item()));
        QTRY_VERIFY(screen->isDeleting(1));
        QVERIFY(waitForCard(1)->isDeleting());

        // Rows count from 0 and ids from 1, so row 299 is character 300.
        screen->cardList()->scrollToRow(299);
        waitForCard(300);
        // The card of character 1 must really be gone, otherwise the check after scrolling back
        // would look at the old widget instead of a rebuilt one.
        QVERIFY(screen->cardFor(1) == nullptr);
        QVERIFY(cards().size() < 20);
        screen->cardList()->scrollToRow(0);
        // The rebuilt card can only know about the delete from state kept outside the card itself.
        QCOMPARE(waitForCard(1)->deleteButton()->text(), QStringLiteral("Удаление..."));
        QVERIFY(!waitForCard(1)->deleteButton()->isEnabled());
    }

    void avatarNumberIsReadFromTheAvatarText_data()
    {
        // A QVariant is used so that an invalid one can stand for an absent avatar, apart from an
        // empty text. The test turns it into nullopt.
        QTest::addColumn<QVariant>("avatar");
        QTest::addColumn<int>("number"); // -1: none
        QTest::addRow("absent") << QVariant() << -1;
        QTest::addRow("empty") << QVariant(QString()) << -1;
        QTest::addRow("number") << QVariant(QStringLiteral("12")) << 12;
        QTest::addRow("url") << QVariant(QStringLiteral("https://cdn.example/a.png")) << -1;
    }

    void avatarNumberIsReadFromTheAvatarText()
    {
        QFETCH(QVariant, avatar);
        QFETCH(int, number);
        const std::optional<QString> text = avatar.isValid() ? std::optional<QString>(avatar.toString()) : std::nullopt;
        const std::optional<int> got = CharactersListScreen::avatarNumber(text);
        // Folds "no number" into -1 to match the table, so a url, an empty text and an absent
        // avatar share one expected value.
        QCOMPARE(got.value_or(-1), number);
    }
};

// Real widgets are shown and clicked, so this needs the main that creates a widget application.
QTEST_MAIN(CharactersListScreenTest)
#include "characters_list_screen_test.moc"
