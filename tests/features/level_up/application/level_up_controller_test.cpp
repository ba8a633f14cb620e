/*
 * Tests reading the level-up state and the controller that loads and submits it. The parsing tests
 * call LevelUpRepository::parse directly on JSON, while the others take the controller from
 * AppScope and let it talk to a fake backend over HTTP. init() stores a session first, because a
 * load without one fails before anything is sent. A submit carries the version and step of the
 * state currently held, and its answer replaces that state. Failed loads drop the held value,
 * whereas failed submits keep it beside the error.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "features/auth/data/auth_session_store.h"
#include "features/level_up/application/level_up_controller.h"
#include "features/level_up/data/level_up_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a level-up answer for character 7. The step and version are the parts tests vary, and a
// null step is sent as JSON null. CON is a text and the second step has no state, so the reader's
// leniency is exercised by the ordinary answer too.
Json levelUp(const char* step, qint64 version, bool active = true)
{
    return Json{{"level_up",
                 {{"active", active},
                  {"character",
                   {{"id", 7},
                    {"name", "Торин"},
                    {"version", version},
                    {"pending_level_ups", 1},
                    {"abilities", {{"STR", 16}, {"CON", "14"}}}}},
                  {"current_step", step ? Json(step) : Json(nullptr)},
                  {"steps", {{{"id", "class"}, {"state", "completed"}}, {{"id", "features"}}}},
                  {"screen", {{"options", Json::array()}}}}}};
}

} // namespace

// Both types are used as test data columns, and addColumn and QFETCH need them known to the
// meta-type system.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(FakeResponse)

// The level-up models, repository and controller as the composition root builds them, over real HTTP.
class LevelUpControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;

    // Registers the answer before asking for the controller, because obtaining it starts the first
    // load, then waits up to 5 seconds for that load to end. The wait's result is dropped, so
    // callers check the state themselves.
    std::shared_ptr<LevelUpController> controllerWith(Json answer)
    {
        m_backend->on("GET", "/characters/7/level-up", FakeResponse::json(std::move(answer)));
        auto controller = m_scope->levelUpControllerProvider(7);
        (void)QTest::qWaitFor([&] { return !controller->state().isLoading(); }, 5000);
        return controller;
    }

private Q_SLOTS:
    // The session is saved before a test asks for a controller, so loads go out with its token.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("1"),
                                                   QStringLiteral("Игрок"), QStringLiteral("a@b.c")}));
    }
    // The scope goes first because it holds clients of the backend.
    void cleanup()
    {
        m_scope.reset();
        m_backend.reset();
    }

    void readsTheState()
    {
        const LevelUpState s = LevelUpRepository::parse(levelUp("features", 12));
        QVERIFY(s.active);
        QCOMPARE(s.name, QStringLiteral("Торин"));
        QCOMPARE(s.version, qint64(12));
        QCOMPARE(s.pendingLevelUps, qint64(1));
        QCOMPARE(s.abilities.size(), 2);
        // Index 1 is CON: abilities keep the order they were sent in, and the text "14" is read as
        // the number 14.
        QCOMPARE(s.abilities[1].second, qint64(14));
        QCOMPARE(s.currentStep, std::optional<QString>(QStringLiteral("features")));
        QCOMPARE(s.steps.size(), 2);
        QCOMPARE(s.steps[1].state, QStringLiteral("pending")); // no "state": pending
        QVERIFY(s.screen);

        Json text = levelUp(nullptr, 1);
        // The flag is strict: the text "true" is not the JSON value true and reads as inactive,
        // unlike the abilities, where number texts are accepted.
        text["level_up"]["active"] = "true";
        text["level_up"].erase("screen");
        const LevelUpState inactive = LevelUpRepository::parse(text);
        QVERIFY(!inactive.active);
        QVERIFY(!inactive.currentStep);
        QVERIFY(!inactive.screen);
    }

    void aMissingStateIsAFormatFailure_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addRow("no level_up") << Json{{"ok", true}};
        // An empty object counts as missing just like an absent key, a list or a null body, and
        // all four end in the same failure.
        QTest::addRow("empty level_up") << Json{{"level_up", Json::object()}};
        QTest::addRow("level_up a list") << Json{{"level_up", {1, 2}}};
        QTest::addRow("no body") << Json();
    }
    void aMissingStateIsAFormatFailure()
    {
        QFETCH(Json, body);
        try {
            (void)LevelUpRepository::parse(body);
            // Reached only if the read returned. An exception of another type is not caught here
            // and fails the test as well.
            QFAIL("the read must fail");
        } catch (const FormatFailure& failure) {
            QCOMPARE(failure.text(), QStringLiteral("FormatException: Level up state is missing."));
        }
    }

    void loadShowsTheStateOrTheFailure()
    {
        auto controller = controllerWith(levelUp("features", 12));
        QVERIFY(controller->state().hasData());
        QCOMPARE(m_backend->requestsTo("GET", "/characters/7/level-up")[0].header("Authorization"),
                 QStringLiteral("Bearer token-1"));
        // Asking again for the same character gives the same controller object, so its state is
        // shared and not loaded anew.
        QCOMPARE(m_scope->levelUpControllerProvider(7).get(), controller.get());

        // Replaces the earlier answer for this path, so the next load meets a 500.
        m_backend->on("GET", "/characters/7/level-up", FakeResponse::json(Json{{"message", "x"}}, 500));
        testsupport::await(controller->load());
        QVERIFY(controller->state().hasError());
        // A failed load leaves no earlier state behind, in contrast to a failed submit, which
        // keeps the step on screen.
        QVERIFY(!controller->state().hasValue());
    }

    void signedOutFailsBeforeAnyRequest()
    {
        // The inner await obtains the store, the outer one waits until the session is cleared.
        // Only then is the controller created, so its first load finds nobody signed in.
        testsupport::await(testsupport::await(m_scope->authSessionStoreProvider())->clear());
        auto controller = m_scope->levelUpControllerProvider(7);
        QTRY_VERIFY(controller->state().hasError());
        QCOMPARE(controller->state().errorText(),
                 QStringLiteral("Bad state: Authentication is required for level up."));
        // Looks at all requests and not just the level-up path: the check for a session comes
        // before any network use.
        QVERIFY(m_backend->requests().isEmpty());
    }

    // The answer is sent with the shown version and step; a double press sends one request.
    void submitSendsTheVersionAndStepOnce()
    {
        auto controller = controllerWith(levelUp("features", 12));
        // The 150 ms delay keeps the first submit in flight while the second one is made and the
        // loading state is checked.
        m_backend->on("POST", "/characters/7/level-up/submit",
                      FakeResponse::json(levelUp("abilities", 13)).after(std::chrono::milliseconds(150)));
        auto first = controller->submit(Json{{"feature_ids", {3}}});
        // A different payload, 4 instead of 3, makes it visible in the recorded body which of the
        // two presses was sent.
        auto second = controller->submit(Json{{"feature_ids", {4}}});
        QVERIFY(controller->state().isLoading());
        // While loading, the state still holds the old step, so the screen has something to show.
        QCOMPARE(controller->state().value()->currentStep, std::optional<QString>(QStringLiteral("features")));
        testsupport::await(std::move(first));
        testsupport::await(std::move(second));
        const auto sent = m_backend->requestsTo("POST", "/characters/7/level-up/submit");
        QCOMPARE(sent.size(), 1);
        // Compared as exact text, which fixes the key order too. The 12 and "features" come from
        // the loaded state, the payload from the first press.
        QCOMPARE(QString::fromUtf8(sent[0].body),
                 QStringLiteral(R"({"expected_version":12,"step":"features","payload":{"feature_ids":[3]}})"));
        QCOMPARE(controller->state().value()->currentStep, std::optional<QString>(QStringLiteral("abilities")));
        QVERIFY(controller->state().hasData());
    }

    void submitFailures_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("error"); // empty: the conflict's state is shown instead
        // The conflict nests the fresh state under error. The ["level_up"] index removes the
        // helper's own wrapper, so the key is not doubled.
        QTest::addRow("conflict with state")
            << FakeResponse::json(Json{{"error", {{"level_up", levelUp("spells", 20)["level_up"]}}}}, 409) << "";
        QTest::addRow("conflict without state")
            << FakeResponse::json(Json{{"message", "Версия устарела."}}, 409) << "Версия устарела.";
        // A message of spaces only counts as no message, so the general text is shown, the same as
        // for an answer without a body.
        QTest::addRow("blank message") << FakeResponse::json(Json{{"message", "   "}}, 422)
                                       << "Не удалось сохранить повышение уровня.";
        QTest::addRow("no body") << FakeResponse::empty(500) << "Не удалось сохранить повышение уровня.";
        // Blankness is tested on the trimmed text, but the message itself is shown as sent, with
        // its spaces.
        QTest::addRow("message kept untrimmed") << FakeResponse::json(Json{{"message", " Нет. "}}, 422) << " Нет. ";
    }
    void submitFailures()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, error);
        auto controller = controllerWith(levelUp("features", 12));
        m_backend->on("POST", "/characters/7/level-up/submit", answer);
        testsupport::await(controller->submit(Json::object()));
        if (error.isEmpty()) {
            QVERIFY(controller->state().hasData());
            QCOMPARE(controller->state().value()->currentStep, std::optional<QString>(QStringLiteral("spells")));
            // Version 20 replaces the 12 loaded before, so the conflict's state is taken over
            // whole and not just its step.
            QCOMPARE(controller->state().value()->version, qint64(20));
        } else {
            QVERIFY(controller->state().hasError());
            QCOMPARE(controller->state().errorText(), error);
            // The step stays on screen.
            QCOMPARE(controller->state().value()->currentStep, std::optional<QString>(QStringLiteral("features")));
        }
    }

    void nothingIsSentWithoutACurrentStep()
    {
        // The state has a null step and is inactive, so a submit has no step to name and ends
        // without a request.
        auto controller = controllerWith(levelUp(nullptr, 12, false));
        testsupport::await(controller->submit(Json::object()));
        QVERIFY(m_backend->requestsTo("POST", "/characters/7/level-up/submit").isEmpty());
    }
};

QTEST_GUILESS_MAIN(LevelUpControllerTest)
#include "level_up_controller_test.moc"
