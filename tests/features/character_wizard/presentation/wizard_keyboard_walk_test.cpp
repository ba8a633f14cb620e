/*
 * Plays a whole character draft through the wizard screen with key events and compares each
 * request body the backend receives. FakeBackend holds the server side: it opens the draft at the
 * languages step, and its queued answers to submit move the screen on to abilities, background and
 * the completed view. Within a step the test waits for a widget of that step, focuses the step's
 * form, tabs to the controls and presses their keys, then reads what was posted. The order is
 * fixed, since a later step appears only after the previous submit was answered.
 */
#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_wizard/presentation/character_wizard_screen.h"
#include "features/character_wizard/presentation/selection_tile.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_switch.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the server's reply for a draft standing at `step`. Steps before it come out completed,
// the step itself active and those after it pending: for "abilities" that is completed, active,
// pending. `screen` is taken by value, so adding its type leaves the caller's object alone.
Json draftAt(const char* step, Json screen)
{
    Json steps = Json::array();
    bool reached = false;
    for (const char* id : {"languages", "abilities", "background"}) {
        const bool current = std::string(id) == step;
        reached = reached || current;
        steps.push_back({{"id", id}, {"state", current ? "active" : reached ? "pending" : "completed"}});
    }
    screen["type"] = step;
    return Json{{"draft",
                 {{"character",
                   {{"id", 77},
                    {"name", "Тордек"},
                    {"avatar", "4"},
                    {"status", step},
                    {"race", {{"id", 1}, {"name", "Dwarf"}}},
                    {"classes", {{{"id", 5}, {"name", "Fighter"}, {"level", 1}}}}}},
                  {"current_step", step},
                  {"steps", steps},
                  {"screen", screen}}}};
}

// The answer to the last submit: a background draft with its current step, status and screen
// replaced, the steps list being kept as it was.
Json completed()
{
    Json draft = draftAt("background", Json::object());
    draft["draft"]["current_step"] = "completed";
    draft["draft"]["character"]["status"] = "completed";
    draft["draft"]["screen"] = {{"type", "completed"}};
    return draft;
}

} // namespace

// A whole draft walked with the keyboard only: Tab to reach each control, Space to toggle tiles and
// switches, Enter on the buttons; the backend receives what the keys chose.
class WizardKeyboardWalkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;

    // Presses Tab until `target` has the focus; false when it is never reached.
    static bool tabTo(QWidget* target, int maxPresses = 80)
    {
        for (int i = 0; i < maxPresses; ++i) {
            if (target->hasFocus()) {
                return true;
            }
            QWidget* focused = QApplication::focusWidget();
            if (!focused) {
                return false;
            }
            // The key goes to the widget that has the focus now, as a user's would; sending it to
            // the target would bypass the tab order.
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // The last press happens after the last check in the loop, so its result is looked at
        // here.
        return target->hasFocus();
    }

    // Polls for up to five seconds until a child with this object name exists and is visible. The
    // result is null when the last look found no such child, so callers verify it before use.
    template <typename T> T* waitFor(const QString& name)
    {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // Looked up anew at each poll, because the step's widgets appear only once the
                // server's answer has arrived.
                found = m_navigator->findChild<T*>(name);
                return found != nullptr && found->isVisible();
            },
            5000);
        return found;
    }

    // Bodies posted to submit so far. A request without JSON still adds a null entry, so the size
    // equals the number of submits.
    QList<Json> submitted() const
    {
        QList<Json> bodies;
        for (const RecordedRequest& request : m_backend->requestsTo("POST", "/character-wizard/77/submit")) {
            bodies.append(request.json.value_or(Json()));
        }
        return bodies;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // From user to used: the navigator's route callback holds a plain pointer to the router,
        // and the router was built on the scope. The backend goes after the scope whose requests
        // it answers.
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
    }

    void aDraftFromLanguagesToTheEnd()
    {
        const Json languages = Json::parse(R"({"data": {
            "fixed_languages": [{"id": 1, "name": "Common"}],
            "selectable_languages": [{"id": 4, "name": "Dwarvish"}, {"id": 5, "name": "Giant"}],
            "selectable_count": 1}})");
        const Json abilities =
            Json::parse(R"({"data": {"recommended": {"STR": 15, "CON": 14}, "bonuses": {"CON": 2}}})");
        const Json background = Json::parse(R"({"data": {
            "alignments": [{"id": 1, "name": "Законно-добрый"}, {"id": 2, "name": "Нейтрально-добрый"}],
            "current": {}}})");
        m_backend->on("GET", "/character-wizard/bootstrap", FakeResponse::json(Json{{"start", Json::object()}}));
        m_backend->on("GET", "/character-wizard/current", FakeResponse::json(draftAt("languages", languages)));
        m_backend->on("GET", "/characters", FakeResponse::json(Json{{"characters", Json::array()}}));
        // Answers are handed out in order, one per submit, and each carries the screen that
        // follows.
        m_backend->on("POST", "/character-wizard/77/submit",
                      QList<FakeResponse>{FakeResponse::json(draftAt("abilities", abilities)),
                                          FakeResponse::json(draftAt("background", background)),
                                          FakeResponse::json(completed())});

        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("7"),
                                                   QStringLiteral("Ada"), QStringLiteral("ada@example.test")}));
        m_router = std::make_unique<AppRouter>(*m_scope);
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        m_navigator->resize(1280, 720);
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        QApplication::setActiveWindow(m_navigator.get());
        // Qt reports a focus widget only for the active window; without this wait tabTo() could
        // find none and give up.
        QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
        runDetached(m_navigator->pushNamed(AppRoutes::characterWizard));

        // Languages: the fixed tile can be reached and read, Space toggles a selectable one.
        auto* giant = waitFor<SelectionTile>(QStringLiteral("language_5"));
        QVERIFY(giant);
        // Gives Tab a known starting point inside the step; the other two steps begin the same
        // way.
        m_navigator->findChild<QWidget*>(QStringLiteral("languagesStepForm"))->setFocus(Qt::OtherFocusReason);
        auto* common = m_navigator->findChild<SelectionTile*>(QStringLiteral("fixedLanguage_1"));
        QVERIFY(tabTo(common));
        QCOMPARE(common->accessibleName(), QStringLiteral("Common, Доступен автоматически"));
        QVERIFY(tabTo(giant));
        QVERIFY(giant->clickable().showsFocusRing());
        QTest::keyClick(giant, Qt::Key_Space);
        QVERIFY(giant->isSelected());
        QCOMPARE(giant->accessibleName(), QStringLiteral("Giant, Выбран"));
        auto* submit = m_navigator->findChild<EHButton*>(QStringLiteral("wizardStepSubmit"));
        QVERIFY(tabTo(submit));
        QTest::keyClick(submit, Qt::Key_Return);
        QTRY_COMPARE(submitted().size(), 1);
        // Compared as text, so member order counts too. Only Giant (5) was toggled; Dwarvish (4)
        // stays out.
        QCOMPARE(fromStd(submitted().at(0).dump()),
                 QStringLiteral(R"({"step":"languages","payload":{"selected_languages":[5]}})"));

        // Abilities: Space on the switch lifts the budget, Space on plus raises a score.
        auto* unlimited = waitFor<EHSwitch>(QStringLiteral("abilityUnlimitedSwitch"));
        QVERIFY(unlimited);
        auto* plusStr = m_navigator->findChild<EHIconButton*>(QStringLiteral("abilityPlus_STR"));
        auto* minusDex = m_navigator->findChild<EHIconButton*>(QStringLiteral("abilityMinus_DEX"));
        m_navigator->findChild<QWidget*>(QStringLiteral("abilitiesStepForm"))->setFocus(Qt::OtherFocusReason);
        QVERIFY(tabTo(unlimited));
        QTest::keyClick(unlimited, Qt::Key_Space);
        QVERIFY(unlimited->isChecked());
        QVERIFY(tabTo(plusStr));
        QTest::keyClick(plusStr, Qt::Key_Space);
        QTest::keyClick(plusStr, Qt::Key_Space);
        QVERIFY(tabTo(minusDex));
        QTest::keyClick(minusDex, Qt::Key_Space);
        // Looked up again, since the earlier pointer was taken from the languages step.
        submit = m_navigator->findChild<EHButton*>(QStringLiteral("wizardStepSubmit"));
        QVERIFY(tabTo(submit));
        // Key_Enter is the keypad key, Key_Return the main one; the walk uses both.
        QTest::keyClick(submit, Qt::Key_Enter);
        QTRY_COMPARE(submitted().size(), 2);
        // STR 15 plus two presses gives 17, DEX 8 minus one gives 7 and CON stays at the
        // recommended 14. The CON bonus of 2 is not added to the score sent, and the untouched
        // abilities without a recommendation go out as 8.
        QCOMPARE(fromStd(submitted().at(1).dump()),
                 QStringLiteral(R"({"step":"abilities","payload":{"abilities":)"
                                R"({"STR":17,"DEX":7,"CON":14,"INT":8,"WIS":8,"CHA":8}}})"));

        // Background: the alignment with the arrow keys, text typed, Enter on "Завершить создание".
        auto* alignment = waitFor<EHDropdown>(QStringLiteral("backgroundAlignment"));
        QVERIFY(alignment);
        m_navigator->findChild<QWidget*>(QStringLiteral("backgroundStepForm"))->setFocus(Qt::OtherFocusReason);
        QVERIFY(tabTo(alignment));
        // Nothing is chosen at first, as `current` is empty: the first Down picks id 1, the second
        // id 2.
        QTest::keyClick(alignment, Qt::Key_Down);
        QTest::keyClick(alignment, Qt::Key_Down);
        QCOMPARE(alignment->chosenValue().toLongLong(), qint64(2));
        auto* story = m_navigator->findChild<EHTextField*>(QStringLiteral("background_background"));
        QVERIFY(tabTo(story));
        QTest::keyClicks(story, QStringLiteral("Soldier"));
        submit = m_navigator->findChild<EHButton*>(QStringLiteral("wizardStepSubmit"));
        QCOMPARE(submit->label(), QStringLiteral("Завершить создание"));
        QVERIFY(tabTo(submit));
        QTest::keyClick(submit, Qt::Key_Return);
        QTRY_COMPARE(submitted().size(), 3);
        // Text fields left alone are sent as empty strings, not left out.
        QCOMPARE(fromStd(submitted().at(2).dump()),
                 QStringLiteral(R"({"step":"background","payload":{"alignment_id":2,"background":"Soldier",)"
                                R"("personality_traits":"","ideals":"","bonds":"","flaws":""}})"));
        QVERIFY(waitFor<QWidget>(QStringLiteral("wizardCompletedView")));
    }
};

QTEST_MAIN(WizardKeyboardWalkTest)
#include "wizard_keyboard_walk_test.moc"
