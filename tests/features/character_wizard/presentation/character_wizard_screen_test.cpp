/*
 * Runs the wizard screen inside the app's own scope, router and navigator, with canned HTTP
 * answers behind them. A test calls open() with the current draft, acts on widgets found by object
 * name, and checks both what is displayed and which requests reached the backend. Replies arrive
 * through the event loop, so tests wait with find() or the QTRY macros before they read a result.
 * init() and cleanup() give each test a new backend and folder and take the objects down in order
 * of dependence.
 */
#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_wizard/application/character_wizard_controller.h"
#include "features/character_wizard/presentation/character_wizard_screen.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_progress_stepper.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/user_input.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the options for the start form. Without races the list is an empty array, not a missing
// key, and the class list stays filled, so only the race choice has nothing to offer.
Json bootstrap(bool withRaces = true)
{
    Json races = Json::array();
    if (withRaces) {
        races.push_back(Json::parse(R"({"id": 4, "name": "Эльф", "speed": 30, "dark_vision": true,
                                        "ability_bonuses": {"DEX": 2, "INT": 1}})"));
        // This race leaves out dark vision and bonuses, so parsing also meets a record without the
        // optional keys.
        races.push_back(Json::parse(R"({"id": 5, "name": "Человек", "speed": 30})"));
    }
    Json start = Json::object();
    start["races"] = races;
    start["classes"] = Json::parse(R"([{"id": 2, "name": "Волшебник", "base_hit_dice": 6, "base_ability": "INT",
                                        "saving_throws": ["INT", "WIS"]}])");
    return Json{{"start", start}};
}

// Builds an answer with a draft under way: the given step is active after one completed step. The
// step and the screen type are separate, so a test can pair a known step with a screen that has no
// form. Passing nullptr as race sends a JSON null.
Json draft(const char* step, const char* screenType, Json race = {{"id", 4}, {"name", "Эльф"}})
{
    // The extra braces around the class entry make it a list of one object; with one pair less it
    // would become a plain object.
    return Json{{"draft",
                 {{"character",
                   {{"id", 41},
                    {"name", "Арвен"},
                    {"avatar", "3"},
                    {"status", step},
                    {"race", race},
                    {"classes", {{{"id", 2}, {"name", "Волшебник"}, {"level", 1}}}}}},
                  {"current_step", step},
                  {"steps", {{{"id", "features"}, {"state", "completed"}}, {{"id", step}, {"state", "active"}}}},
                  {"screen", {{"type", screenType}}}}}};
}

// Polls for up to five seconds while events keep running, so replies can come in and the page can
// rebuild. After a timeout it returns the last lookup: null, or a widget that exists but is still
// hidden. Tests that care about visibility therefore check it again.
template <typename T> T* find(QWidget* root, const QString& name)
{
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Visibility is judged relative to root, so the result does not depend on whether the
            // window itself is on screen.
            found = root->findChild<T*>(name);
            return found != nullptr && found->isVisibleTo(root);
        },
        5000);
    return found;
}

} // namespace

// The wizard screen on a real navigator, its controller talking to a fake backend.
class CharacterWizardScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Folder given to the app's configuration. init() replaces it, so nothing stored by one test
    // reaches the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created in open(), not in init(), because its configuration needs the backend's address and
    // the folder.
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<AppRouter> m_router;
    // Its route callback holds a plain pointer to the router, so it has to be destroyed before
    // m_router.
    std::unique_ptr<Navigator> m_navigator;

    // Brings the app up as far as the wizard page and returns that page, or null if another page
    // is on top. The defaults cover a good load; a test passes other options and a status such as
    // 500 to make the bootstrap request fail.
    CharacterWizardScreen* open(Json current, Json options = bootstrap(), int bootstrapStatus = 200)
    {
        // All answers are registered before the scope and the page exist, so no request can get
        // ahead of them.
        m_backend->on("GET", "/character-wizard/bootstrap", FakeResponse::json(std::move(options), bootstrapStatus));
        m_backend->on("GET", "/character-wizard/current", FakeResponse::json(std::move(current)));
        m_backend->on("GET", "/characters", FakeResponse::json(Json{{"characters", Json::array()}}));
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        // The session is stored, and the save awaited, before any route is built, so the wizard
        // opens for a signed-in user.
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("7"),
                                                   QStringLiteral("Ada"), QStringLiteral("ada@example.test")}));
        m_router = std::make_unique<AppRouter>(*m_scope);
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        // At this width the draft layout puts the summary beside the step; tests for the stacked
        // layout shrink the window later.
        m_navigator->resize(1280, 720);
        // An empty page at the bottom of the stack gives the wizard's back button somewhere to
        // return to.
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        // The push is started without waiting for its result; one pass of the event loop follows
        // before the top route is read.
        runDetached(m_navigator->pushNamed(AppRoutes::characterWizard));
        QCoreApplication::processEvents();
        return qobject_cast<CharacterWizardScreen*>(m_navigator->currentRoute()->page());
    }

    // Valid only after open(), since m_scope is null until then. Tests use it to look at the state
    // behind the page.
    CharacterWizardController& controller() { return m_scope->characterWizardControllerProvider(); }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // Users go before what they use: the navigator calls the router, the router refers to the
        // scope, and the scope talks to the backend.
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
    }

    // These are static text helpers, so the test never calls open() and needs no page.
    void infoTexts()
    {
        WizardRaceOption race;
        race.speed = 25;
        // A race without bonuses gets a sentence saying so instead of an empty second line.
        QCOMPARE(CharacterWizardScreen::raceInfoText(race),
                 QStringLiteral("Скорость 25\nБез бонусов к характеристикам"));
        race.darkVision = true;
        race.abilityBonuses = {{QStringLiteral("CON"), 2}, {QStringLiteral("WIS"), -1}};
        QCOMPARE(CharacterWizardScreen::raceInfoText(race),
                 QStringLiteral("Скорость 25 / тёмное зрение\nCON +2 / WIS +-1"));
        WizardClassOption klass;
        klass.baseHitDice = 12;
        klass.baseAbility = QStringLiteral("STR");
        klass.savingThrows = {QStringLiteral("STR"), QStringLiteral("CON")};
        QCOMPARE(CharacterWizardScreen::classInfoText(klass), QStringLiteral("d12 / STR\nSTR / CON"));
        QCOMPARE(CharacterWizardScreen::stepSubtitle(QStringLiteral("feats")),
                 QStringLiteral("This screen is rendered from the API payload."));
    }

    // With a null draft the start form appears, and the first race and class are chosen without
    // any user action.
    void theStartFormChoosesTheFirstRaceAndClass()
    {
        CharacterWizardScreen* screen = open(Json{{"draft", nullptr}});
        auto* race = find<EHDropdown>(screen, QStringLiteral("wizardRace"));
        QVERIFY(race);
        QCOMPARE(race->chosenValue().toLongLong(), qint64(4));
        QCOMPARE(find<EHDropdown>(screen, QStringLiteral("wizardClass"))->chosenValue().toLongLong(), qint64(2));
        auto* raceInfo = screen->findChild<EHGlassCard*>(QStringLiteral("wizardRaceInfo"));
        QVERIFY(raceInfo->isVisibleTo(screen));
        // Counts each choice card under the screen, so adding a card of another kind to the start
        // form would also change this number.
        QCOMPARE(screen->findChildren<EHChoiceCard*>().size(), 24);
    }

    // A blank name is caught before anything is sent; typing a letter removes the message.
    void aBlankNameIsRefusedLocally()
    {
        CharacterWizardScreen* screen = open(Json::object());
        auto* name = find<EHTextField>(screen, QStringLiteral("wizardName"));
        name->setText(QStringLiteral("   "));
        find<EHButton>(screen, QStringLiteral("wizardCreate"))->click();
        auto* error = find<EHText>(screen, QStringLiteral("wizardNameError"));
        QVERIFY(error && error->isVisibleTo(screen));
        QCOMPARE(error->text(), QStringLiteral("Введите имя персонажа."));
        // Nothing may reach the server for a name of three spaces; the check on the message alone
        // would not show that.
        QVERIFY(m_backend->requestsTo("POST", "/character-wizard/start").isEmpty());
        // The leading space is harmless, since one letter makes the name valid. The message widget
        // is read again afterwards, so it has to be hidden and not deleted.
        name->setText(QStringLiteral(" А"));
        QVERIFY(!error->isVisibleTo(screen));
    }

    void withoutRacesTheStartDoesNothing()
    {
        CharacterWizardScreen* screen = open(Json::object(), bootstrap(false));
        // Waits for the class dropdown, which still has an entry, as the sign that the form has
        // loaded.
        auto* race = find<EHDropdown>(screen, QStringLiteral("wizardClass"));
        QVERIFY(race);
        QVERIFY(!screen->findChild<EHDropdown*>(QStringLiteral("wizardRace"))->chosenValue().isValid());
        screen->findChild<EHTextField*>(QStringLiteral("wizardName"))->setText(QStringLiteral("Борин"));
        screen->findChild<EHButton*>(QStringLiteral("wizardCreate"))->click();
        // Gives a request that was sent by mistake time to arrive; checking at once could miss it.
        QTest::qWait(50);
        QVERIFY(m_backend->requestsTo("POST", "/character-wizard/start").isEmpty());
    }

    // The chosen portrait and the selections travel with the start; the draft layout replaces the form.
    void startingShowsTheDraftBesideItsStep()
    {
        CharacterWizardScreen* screen = open(Json::object());
        // Registered before the click, so the answer is ready when the request arrives.
        m_backend->on("POST", "/character-wizard/start", FakeResponse::json(draft("skills", "skills")));
        find<EHTextField>(screen, QStringLiteral("wizardName"))->setText(QStringLiteral(" Арвен "));
        screen->findChild<EHChoiceCard*>(QStringLiteral("wizardAvatar_5"))->tap();
        screen->findChild<EHButton*>(QStringLiteral("wizardCreate"))->click();

        // The badge appears only once the reply has been handled, so after this wait the request
        // is sure to be recorded.
        auto* badge = find<EHStatusBadge>(screen, QStringLiteral("wizardDraftBadge"));
        QVERIFY(badge);
        const auto sent = m_backend->requestsTo("POST", "/character-wizard/start");
        QCOMPARE(sent.size(), 1);
        // The spaces around the name are trimmed. The ids 4 and 2 come from the automatic choices,
        // and 5 from the tapped portrait.
        QCOMPARE(QString::fromUtf8(sent[0].body),
                 QStringLiteral(R"({"name":"Арвен","race_id":4,"class_id":2,"avatar_index":5})"));
        QCOMPARE(badge->value(), QStringLiteral("#41"));
        QCOMPARE(screen->findChild<EHStatusBadge*>(QStringLiteral("wizardStepBadge"))->value(),
                 QStringLiteral("Навыки"));
        QCOMPARE(screen->findChild<EHText*>(QStringLiteral("wizardSummaryOrigin"))->text(),
                 QStringLiteral("Эльф / Волшебник"));
        const auto steps = screen->findChild<EHProgressStepper*>(QStringLiteral("wizardStepper"))->steps();
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps[0].state, EHProgressStepState::completed);
        QCOMPARE(steps[1].label, QStringLiteral("Навыки"));
        QCOMPARE(steps[1].state, EHProgressStepState::active);
        // findChild() also returns hidden widgets, so the start form has to be gone and not just
        // out of sight.
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("wizardStartForm")));
    }

    void anUnknownScreenTypeSaysSoWithoutAButton()
    {
        // The null race also tests the summary, which puts a placeholder before the class name.
        CharacterWizardScreen* screen = open(draft("feats", "feats", nullptr));
        auto* text = find<EHText>(screen, QStringLiteral("wizardUnsupportedStep"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Неподдерживаемый тип экрана: feats"));
        QVERIFY(!screen->findChild<EHButton*>(QStringLiteral("wizardStepSubmit")));
        QCOMPARE(screen->findChild<EHText*>(QStringLiteral("wizardSummaryOrigin"))->text(),
                 QStringLiteral("Неизвестная раса / Волшебник"));
    }

    void theSummaryStandsBesideTheStepFrom980()
    {
        // An unsupported screen type is enough here, because only the placement of the two cards
        // matters.
        CharacterWizardScreen* screen = open(draft("skills", "feats"));
        QVERIFY(find<QWidget>(screen, QStringLiteral("wizardDraftLayout")));
        // 1280 wide window: the layout is wider than 980 once the shell's padding is taken.
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("wizardStepScroll")));
        m_navigator->resize(900, 720);
        // Waits for the other scroll area, as the layout is rebuilt through events after the
        // resize.
        QTRY_VERIFY(screen->findChild<QWidget*>(QStringLiteral("wizardDraftScroll")));
        const QWidget* summary = screen->findChild<QWidget*>(QStringLiteral("wizardSummaryCard"));
        const QWidget* step = screen->findChild<QWidget*>(QStringLiteral("wizardStepCard"));
        // Both positions are mapped to the screen, since y() alone is relative to each card's own
        // parent.
        QTRY_VERIFY(summary->mapTo(screen, QPoint()).y() < step->mapTo(screen, QPoint()).y());
        m_navigator->resize(1280, 720);
        QTRY_VERIFY(screen->findChild<QWidget*>(QStringLiteral("wizardStepScroll")));
        // The card pointers were taken in the narrow layout, so switching layouts has to move the
        // cards and not create new ones.
        QTRY_VERIFY(step->mapTo(screen, QPoint()).x() < summary->mapTo(screen, QPoint()).x());
    }

    // Leaving a completed wizard for the list resets it: the next visit loads and shows the start form.
    void theCompletionViewLeavesForTheList()
    {
        CharacterWizardScreen* screen = open(draft("completed", "completed"));
        auto* status = find<EHStatusBadge>(screen, QStringLiteral("wizardCompletedStatus"));
        QVERIFY(status);
        QCOMPARE(status->value(), QStringLiteral("Готов"));
        QCOMPARE(screen->findChild<EHText*>(QStringLiteral("wizardCompletedOrigin"))->text(),
                 QStringLiteral("Эльф • Волшебник"));
        QCOMPARE(m_backend->requestsTo("GET", "/character-wizard/bootstrap").size(), 1);

        // Changes the answer before leaving, so the second visit finds no draft on the server.
        m_backend->on("GET", "/character-wizard/current", FakeResponse::json(Json{{"draft", nullptr}}));
        screen->findChild<EHButton*>(QStringLiteral("wizardBackToList"))->click();
        QTRY_COMPARE(m_navigator->currentRoute()->settings().name, QString(AppRoutes::characters));
        QVERIFY(controller().state().hasData());
        // Checked before the second visit, so it is leaving the page that dropped the draft and
        // not a new load.
        QVERIFY(!controller().state().value()->draft);

        runDetached(m_navigator->pushNamed(AppRoutes::characterWizard));
        // A second bootstrap request proves that the new visit loaded again instead of reusing old
        // data.
        QTRY_COMPARE(m_backend->requestsTo("GET", "/character-wizard/bootstrap").size(), 2);
        auto* again = qobject_cast<CharacterWizardScreen*>(m_navigator->currentRoute()->page());
        QVERIFY(find<QWidget>(again, QStringLiteral("wizardStartForm")));
    }

    // A wizard left unfinished through its back button shows the same draft on return, without a
    // new load.
    void returningToAnUnfinishedDraftDoesNotLoadAgain()
    {
        CharacterWizardScreen* first = open(draft("skills", "feats"));
        // The first load has to finish before going back, or there would be no draft to keep.
        QTRY_VERIFY(controller().state().hasData());
        QVERIFY(testsupport::clickAsUser(first->findChild<QWidget*>(QStringLiteral("wizardBackButton"))));
        // Only the home page is left, so the next push builds the wizard page anew.
        QTRY_COMPARE(m_navigator->routes().size(), 1);
        QCoreApplication::processEvents();
        runDetached(m_navigator->pushNamed(AppRoutes::characterWizard));
        auto* screen = qobject_cast<CharacterWizardScreen*>(m_navigator->currentRoute()->page());
        QVERIFY(find<EHStatusBadge>(screen, QStringLiteral("wizardDraftBadge")));
        // Still one request, so the draft on the new page came from the kept state.
        QCOMPARE(m_backend->requestsTo("GET", "/character-wizard/bootstrap").size(), 1);
    }

    void aFailedLoadShowsTheErrorCard()
    {
        CharacterWizardScreen* screen = open(Json::object(), Json{{"message", "SQLSTATE"}}, 500);
        auto* error = find<EHText>(screen, QStringLiteral("wizardLoadError"));
        QVERIFY(error);
        // The user sees a fixed text; the message in the server's reply must not show up.
        QCOMPARE(error->text(), QStringLiteral("Не удалось сохранить шаг создания персонажа. Повторите попытку."));
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("wizardStartForm")));
    }
};

QTEST_MAIN(CharacterWizardScreenTest)
#include "character_wizard_screen_test.moc"
