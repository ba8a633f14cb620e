/*
 * Checks what a player sees, and what goes to the server, on different kinds of level-up step. A
 * screen test wraps the JSON of one step with state(), and open() serves it, stores a session,
 * pushes the level-up route and returns the page. The test then finds widgets by object name,
 * clicks them and compares the recorded submit requests with the JSON expected. open() fills the
 * scope, router and navigator members from the backend and folder made in init(), so it has to run
 * before anything that reads them.
 */
#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "features/auth/data/auth_session_store.h"
#include "features/level_up/application/level_up_controller.h"
#include "features/level_up/presentation/level_up_screen.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_text.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/user_input.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Wraps one step's screen JSON in a whole server answer for character 7. Its fixed numbers come
// back in the checks: version 5 as expected_version in the submit, and the 2 pending level-ups as
// "осталось 2". Passing false for active describes a level-up that is over.
Json state(Json screen, const char* step, bool active = true)
{
    return Json{{"level_up",
                 {{"active", active},
                  {"character", {{"id", 7}, {"name", "Торин"}, {"version", 5}, {"pending_level_ups", 2}}},
                  {"current_step", step},
                  {"steps", {{{"id", "choose_class"}, {"state", "completed"}}, {{"id", step}, {"state", "active"}}}},
                  {"screen", std::move(screen)}}}};
}

} // namespace

// Test data columns store their values by meta type, so Json is declared here, at global scope,
// for the column in spellLimits_data().
Q_DECLARE_METATYPE(Json)

// The level-up screen on a real navigator, its controller talking to a fake backend.
class LevelUpScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;
    // Built on the scope and used by the navigator's route factory through a raw pointer, so it
    // must live longer than the navigator and no longer than the scope.
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;

    // Opens the level-up page on top of an empty home page, with this JSON as the answer to its
    // state request. The wait for levelUpView gives up after 5 seconds and its result is ignored,
    // so a load that fails still returns the page for the test to examine.
    QWidget* open(Json answer)
    {
        m_backend->on("GET", "/characters/7/level-up", FakeResponse::json(std::move(answer)));
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        // The inner await yields the session store, the outer one waits for the save. Both finish
        // before the route is pushed, so the page starts with a session in place.
        testsupport::await(testsupport::await(m_scope->authSessionStoreProvider())
                               ->save(AuthSession{QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("Ада"),
                                                  QStringLiteral("a@b.c")}));
        m_router = std::make_unique<AppRouter>(*m_scope);
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        m_navigator->resize(1280, 720);
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        // Run detached because the test goes on working with the page while it is open. The event
        // pass after it lets queued work of the push run before the current route is read.
        runDetached(m_navigator->pushNamed(AppRoutes::levelUp, QVariant(7)));
        QCoreApplication::processEvents();
        QWidget* screen = m_navigator->currentRoute()->page();
        (void)QTest::qWaitFor(
            [screen] { return screen->findChild<QWidget*>(QStringLiteral("levelUpView")) != nullptr; }, 5000);
        return screen;
    }
    QList<RecordedRequest> submits() { return m_backend->requestsTo("POST", "/characters/7/level-up/submit"); }
    // Needs at least one recorded submit, because last() on an empty list is not allowed. Callers
    // therefore wait for submits() to reach 1 first.
    Json lastPayload() { return submits().last().json->at("payload"); }
    EHButton* continueButton(QWidget* screen)
    {
        // Gives null when the step shows no such button, which the class choice and the unknown
        // step are tested for.
        return screen->findChild<EHButton*>(QStringLiteral("levelUpContinue"));
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // Users go before what they use: the navigator's factory points at the router, the router
        // refers to the scope, and the scope is configured with the backend's address. The folder
        // stays until the next init() replaces it.
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
    }

    void spellLimits_data()
    {
        QTest::addColumn<Json>("limits");
        // The count of level 1 is text here and a number in the other row; both must be read as 1.
        QTest::addRow("array") << Json::parse(R"([{"level": 0, "count": 2}, {"level": 1, "count": "1"}])");
        QTest::addRow("object") << Json::parse(R"({"0": 2, "1": 1})");
    }
    void spellLimits()
    {
        QFETCH(Json, limits);
        QCOMPARE(LevelUpScreen::spellLimit(limits, 0), qint64(2));
        QCOMPARE(LevelUpScreen::spellLimit(limits, 1), qint64(1));
        // Neither form mentions level 2, and a level that is missing has a limit of 0.
        QCOMPARE(LevelUpScreen::spellLimit(limits, 2), qint64(0));
    }

    void chooseClassSubmitsAtOnce()
    {
        QWidget* screen = open(state(Json::parse(R"({"type": "choose_class", "classes": [
            {"id": 3, "name": "Воин", "description": "Мастер оружия", "current": true, "current_level": 3},
            {"id": 5, "name": "Плут"}]})"),
                                     "choose_class"));
        QCOMPARE(screen->findChild<EHText*>(QStringLiteral("levelUpWho"))->text(),
                 QStringLiteral("Торин · осталось 2"));
        auto* fighter = screen->findChild<EHChoiceCard*>(QStringLiteral("levelUpClass_3"));
        // The card names the level to be reached, not the one held: current_level 3 gives 4. Class
        // 5 comes without current_level and is labelled as a new class instead.
        QCOMPARE(fighter->findChild<EHText*>(QStringLiteral("levelUpClassLevel"))->text(), QStringLiteral("Ур. 4"));
        QCOMPARE(screen->findChild<EHChoiceCard*>(QStringLiteral("levelUpClass_5"))
                     ->findChild<EHText*>(QStringLiteral("levelUpClassLevel"))
                     ->text(),
                 QStringLiteral("Новый класс"));
        QVERIFY(!continueButton(screen));
        // Registered before the tap, since the tap on the card is what sends the request.
        m_backend->on("POST", "/characters/7/level-up/submit", FakeResponse::json(state(Json::object(), "features")));
        fighter->tap();
        QTRY_COMPARE(submits().size(), 1);
        // Compared as text, so the order of the keys counts as well as their values.
        QCOMPARE(submits()[0].json->dump(),
                 std::string(R"({"expected_version":5,"step":"choose_class","payload":{"class_id":3}})"));
    }

    // One option per group; "Продолжить" waits for every group.
    void featuresTakeOneOptionPerGroup()
    {
        QWidget* screen = open(state(Json::parse(R"({"type": "features", "required": [{"name": "Второе дыхание"}],
            "choice_groups": [{"options": [{"id": 1, "name": "Оборона"}, {"id": 2, "name": "Дуэлянт"}]},
                              {"options": [{"id": 9, "name": "Атлет"}]}]})"),
                                     "features"));
        QVERIFY(!continueButton(screen)->isEnabled());
        screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_1"))->click();
        screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_9"))->click();
        // Options 1 and 2 belong to the same group, so this click takes the tick away from 1,
        // while 9 in the other group keeps its own.
        screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_2"))->click();
        QVERIFY(!screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_1"))->isChecked());
        screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_2"))->click(); // ticking again keeps it
        QVERIFY(screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_2"))->isChecked());
        QVERIFY(continueButton(screen)->isEnabled());
        continueButton(screen)->click();
        QTRY_COMPARE(submits().size(), 1);
        // The ids follow the order of choosing: after 1 and 9, option 2 drops 1 and joins at the
        // end, which leaves 9, 2. The repeated click on 2 neither moves nor doubles it.
        QCOMPARE(lastPayload().dump(), std::string(R"({"selected_feature_ids":[9,2]})"));
    }

    // Exactly each level's limit: 2 cantrips and no level-1 spell.
    void spellsFollowTheirLimits()
    {
        QWidget* screen = open(state(Json::parse(R"({"type": "spells", "limits": {"0": 2, "1": 0}, "levels": [
            {"level": 0, "spells": [{"id": 10, "name": "Свет"}, {"id": 11, "name": "Искры"}, {"id": 12, "name": "Холод"}]},
            {"level": 1, "spells": [{"id": 20, "name": "Щит", "description": "+5 КЗ"}]}]})"),
                                     "spells"));
        // Looks the box up on each call instead of keeping a pointer, so the checks would still
        // hold if a click made the screen build its boxes anew.
        auto box = [screen](int id) {
            return screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_%1").arg(id));
        };
        QVERIFY(!box(20)->isEnabled());
        box(11)->click();
        // One of two cantrips is chosen; falling short of a limit blocks the step just as
        // exceeding it would.
        QVERIFY(!continueButton(screen)->isEnabled());
        box(10)->click();
        // With 2 of 2 chosen the remaining box is locked, but a ticked one stays enabled so that
        // the choice can still be changed.
        QVERIFY(!box(12)->isEnabled());
        QVERIFY(box(10)->isEnabled());
        QCOMPARE(screen->findChild<EHText*>(QStringLiteral("levelUpSpellCount_0"))->text(), QStringLiteral("2 / 2"));
        QVERIFY(continueButton(screen)->isEnabled());
        continueButton(screen)->click();
        QTRY_COMPARE(submits().size(), 1);
        // Box 11 was clicked before 10, yet 10 comes first, so the click order does not show here
        // as it does for features. Level 1 is sent too, with an empty list, although nothing could
        // be chosen there.
        QCOMPARE(lastPayload().dump(), std::string(R"({"selected_spells":{"0":[10,11],"1":[]}})"));
    }

    // 19 is offered only for +1; the second list never holds the first choice.
    void abilityIncreases()
    {
        QWidget* screen = open(state(Json::parse(R"({"type": "asi", "abilities": [
            {"id": "STR", "label": "Сила", "value": 19}, {"id": "DEX", "label": "Ловкость", "value": 14},
            {"id": "CON", "label": "Телосложение", "value": 20}]})"),
                                     "asi"));
        auto* first = screen->findChild<EHDropdown*>(QStringLiteral("levelUpStatOne"));
        auto* second = screen->findChild<EHDropdown*>(QStringLiteral("levelUpStatTwo"));
        // The screen starts in the mode that gives +2 to one ability. Only DEX at 14 has room for
        // it: STR would go from 19 to 21, and CON already stands at 20.
        QCOMPARE(first->count(), 1);
        QCOMPARE(first->chosenValue().toString(), QStringLiteral("DEX"));
        QVERIFY(continueButton(screen)->isEnabled());
        screen->findChild<EHButton*>(QStringLiteral("levelUpModeTwo"))->click();
        QCOMPARE(first->count(), 2);
        // In the +1/+1 mode STR fits as well, since 19 + 1 = 20. DEX stays the first choice, which
        // leaves STR alone in the second list, but being the only entry does not make it chosen.
        QVERIFY(!continueButton(screen)->isEnabled());
        QCOMPARE(second->count(), 1);
        QCOMPARE(second->itemData(0).toString(), QStringLiteral("STR"));
        // Emits the signal for picking entry 0 directly, without opening the list.
        Q_EMIT second->activated(0);
        QVERIFY(continueButton(screen)->isEnabled());
        continueButton(screen)->click();
        QTRY_COMPARE(submits().size(), 1);
        QCOMPARE(lastPayload().dump(), std::string(R"({"mode":"two","stat_one":"DEX","stat_two":"STR"})"));
    }

    void languagesWithNothingToChoose()
    {
        QWidget* screen =
            open(state(Json::parse(R"({"type": "languages", "select_count": 0, "fixed": [{"name": "Общий"}],
            "options": [{"id": 4, "name": "Эльфийский"}]})"),
                       "languages"));
        QVERIFY(!screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_4"))->isEnabled());
        // Zero choices are asked for and zero are made, so the step is complete from the start and
        // can be passed without a click.
        QVERIFY(continueButton(screen)->isEnabled());
    }

    void unknownStepsAndTheEnd()
    {
        QWidget* screen = open(state(Json{{"type", "feats"}}, "feats"));
        QVERIFY(screen->findChild<EHText*>(QStringLiteral("levelUpUnknownStep")));
        QVERIFY(!continueButton(screen));
        // Rebuilds the fixture in the middle of the test, as happens between tests, so that the
        // second open() starts from a fresh backend and navigator.
        cleanup();
        init();
        // The screen JSON still names a known step, but active is false, and that decides: the
        // finished view is shown.
        screen = open(state(Json{{"type", "features"}}, "features", false));
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("levelUpFinished")));
    }

    // A failed submit keeps the step and its choices; the failure is told in a passing message.
    void aFailedSubmitKeepsTheChoices()
    {
        QWidget* screen = open(state(Json::parse(R"({"type": "languages", "select_count": 1,
            "options": [{"id": 4, "name": "Эльфийский"}, {"id": 5, "name": "Дварфийский"}]})"),
                                     "languages"));
        m_backend->on("POST", "/characters/7/level-up/submit", FakeResponse::json(Json{{"message", "Нельзя."}}, 422));
        screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_5"))->click();
        continueButton(screen)->click();
        QTRY_COMPARE(submits().size(), 1);
        // A recorded request does not mean that its answer has arrived. Waiting for the error in
        // the controller of character 7 makes sure the checks below run after the failure, not
        // before it.
        QTRY_VERIFY(m_scope->levelUpControllerProvider(7)->state().hasError());
        QCoreApplication::processEvents();
        QVERIFY(screen->findChild<QCheckBox*>(QStringLiteral("levelUpChoice_5"))->isChecked());
        QVERIFY(continueButton(screen)->isEnabled());
    }

    // A level-up can be left between steps: the back button returns to the screen below.
    void theBackButtonLeavesBetweenSteps()
    {
        QWidget* screen = open(state(Json{{"type", "languages"}, {"select_count", 0}}, "languages"));
        // Two routes: the empty home page and the level-up page above it.
        QCOMPARE(m_navigator->routes().size(), 2);
        QVERIFY(testsupport::clickAsUser(screen->findChild<QWidget*>(QStringLiteral("levelUpBackButton"))));
        QTRY_COMPARE(m_navigator->routes().size(), 1);
        QVERIFY(submits().isEmpty());
    }

    void aFailedLoadOffersARetry()
    {
        // The answer lacks "level_up": the load fails and only the retry is shown.
        QWidget* screen = open(Json{{"ok", true}});
        auto* retry = screen->findChild<EHButton*>(QStringLiteral("levelUpRetry"));
        QTRY_VERIFY(retry->isVisibleTo(screen));
        QCOMPARE(retry->label(), QStringLiteral("Повторить: FormatException: Level up state is missing."));
        // The retry loads from the same path, so a usable answer must be in place before the
        // click. An unknown step is enough to show that the new state reached the screen.
        m_backend->on("GET", "/characters/7/level-up", FakeResponse::json(state(Json{{"type", "feats"}}, "feats")));
        retry->click();
        QTRY_VERIFY(screen->findChild<EHText*>(QStringLiteral("levelUpUnknownStep")));
    }
};

// Widgets need a full application object, hence QTEST_MAIN and not the variant without a GUI.
QTEST_MAIN(LevelUpScreenTest)
#include "level_up_screen_test.moc"
