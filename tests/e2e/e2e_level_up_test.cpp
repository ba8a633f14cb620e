/*
 * Walks a level-up controller through its steps and checks each state it reports against the
 * character the server stores. A test finds a character by name, gets the controller for its id,
 * then repeats one cycle: submit a choice, wait in settled() until loading ends, read the new
 * state. The first test goes straight through; the second changes the character behind the
 * controller's back, so that a submit meets a version the controller has not seen. Each test gets
 * its own server and login, so level-ups do not carry over.
 */
#include "app/app_scope.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/level_up/application/level_up_controller.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTest>

// The program's level-up controller against the real local backend, signed in as the demo player:
// a whole level-up step by step, and a change made elsewhere between two steps, which the next
// submit answers with the server's fresh step instead of an error.
class E2eLevelUpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    std::string m_token;

    // Returns 0 when no character has this name, so callers check for a positive id before they
    // use it.
    std::int64_t characterNamed(const std::string& name) const
    {
        const DevReply reply = m_backend->get("/api/characters", m_token);
        for (const auto& character : reply.body["characters"]) {
            if (character["name"] == name) {
                return character["id"].get<std::int64_t>();
            }
        }
        return 0;
    }

    // The reference may point into the controller's own state, which later submits change, so the
    // tests copy what they need for longer.
    static const LevelUpState& settled(const LevelUpController& controller)
    {
        // Static because a reference to it is returned; a local object would be gone by then.
        static const LevelUpState none;
        const bool done = QTest::qWaitFor([&controller] { return !controller.state().isLoading(); }, 20000);
        const auto* value = controller.state().value();
        if (!done || !controller.state().hasData() || !value) {
            // QVERIFY and QFAIL end with a plain return, which does not fit a function that
            // returns a reference. The failure is recorded by hand, and the empty state lets the
            // caller go on.
            QTest::qFail(qPrintable(QStringLiteral("no level-up state: ") + controller.state().errorText()), __FILE__,
                         __LINE__);
            return none;
        }
        return *value;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = e2e::startBackend();
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        QVERIFY2(signedIn.isSuccess(), qPrintable(signedIn.message()));
        m_token = signedIn.value().token.toStdString();
    }

    void cleanup()
    {
        m_scope.reset();
        m_backend.reset();
        m_files.reset();
    }

    void aWizardTakesItsLevelUpToTheEnd()
    {
        const auto id = characterNamed("Элара Звёздный Свет");
        QVERIFY(id > 0);
        const auto controller = m_scope->levelUpControllerProvider(id);
        LevelUpState state = settled(*controller);
        QVERIFY(state.active);
        QCOMPARE(state.name, QStringLiteral("Элара Звёздный Свет"));
        QCOMPARE(state.pendingLevelUps, qint64(1));
        QCOMPARE(state.currentStep.value_or(QString()), QStringLiteral("choose_class"));

        testsupport::await(controller->submit(Json{{"class_id", 2}}));
        state = settled(*controller);
        QCOMPARE(state.currentStep.value_or(QString()), QStringLiteral("spells"));
        // The class choice is now a completed step, and the spells step follows it as the active
        // one.
        QCOMPARE(state.steps.size(), qsizetype(2));
        QCOMPARE(state.steps[0].state, QStringLiteral("completed"));
        QCOMPARE(state.steps[1].state, QStringLiteral("active"));
        QVERIFY(state.screen.has_value());

        testsupport::await(
            controller->submit(Json{{"selected_spells", {{"1", Json::array()}, {"3", Json::array({12, 13})}}}}));
        state = settled(*controller);
        QVERIFY(!state.active);
        QCOMPARE(state.pendingLevelUps, qint64(0));
        const Json sheet = m_backend->character(id, m_token);
        QCOMPARE(sheet["total_level"].get<int>(), 5);
        // The version the controller ended with has to be the one the server stores.
        QCOMPARE(sheet["version"].get<qint64>(), state.version);
    }

    void aChangeBetweenStepsShowsTheFreshStep()
    {
        const auto id = characterNamed("Грокк Громовой Кулак");
        QVERIFY(id > 0);
        const auto controller = m_scope->levelUpControllerProvider(id);
        // The first load has to finish before the submit; its result is not needed here.
        settled(*controller);
        testsupport::await(controller->submit(Json{{"class_id", 8}}));
        // The version the controller knows after the class step. The other client's push is based
        // on it and raises the server by one.
        const qint64 shown = settled(*controller).version;

        // Another client changes the character meanwhile.
        const auto push = m_backend->post("/api/sync/push",
                                          devPushBody(Json::array({devCommand("elsewhere", id, shown, "update_gameplay",
                                                                              {{"field", "temp_hp"}, {"value", 4}})})),
                                          m_token);
        // If the server had refused this push, the next submit would meet no newer version and the
        // test would prove nothing.
        QCOMPARE(push.body["accepted"].size(), std::size_t(1));

        testsupport::await(controller->submit(Json{{"mode", "one"}, {"stat", "CON"}}));
        LevelUpState state = settled(*controller);
        QVERIFY(!controller->state().error());
        // Only the other client's change was counted. If shown is 7 the state now says 8, the step
        // is still open and the level is still 3, so the choice was not applied.
        QCOMPARE(state.version, shown + 1);
        QCOMPARE(state.currentStep.value_or(QString()), QStringLiteral("asi"));
        QCOMPARE(m_backend->character(id, m_token)["total_level"].get<int>(), 3);

        // The same choice again, now made on the fresh version, so this time it completes the
        // level-up.
        testsupport::await(controller->submit(Json{{"mode", "one"}, {"stat", "CON"}}));
        state = settled(*controller);
        QVERIFY(!state.active);
        const Json sheet = m_backend->character(id, m_token);
        QCOMPARE(sheet["total_level"].get<int>(), 4);
        QCOMPARE(sheet["abilities"]["CON"].get<int>(), 18);
        // The other client's value is still there, so finishing the level-up did not overwrite it.
        QCOMPARE(sheet["temp_hp"].get<int>(), 4);
    }
};

// No widgets are used, so the tests run with a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(E2eLevelUpTest)
#include "e2e_level_up_test.moc"
