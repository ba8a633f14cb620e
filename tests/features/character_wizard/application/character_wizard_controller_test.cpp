/*
 * Drives the wizard's controller, repository and loader against a fake HTTP backend, and checks
 * the resulting state, the requests sent and the log lines written. init() builds a new backend,
 * folder and scope and saves a session, so a test only registers its answers and then awaits a
 * call. Tests that need a loaded wizard go through loadWith() first, because data() throws until
 * the controller holds a value. An answer stays registered for its route and can serve several
 * requests; registering the route again changes what the next request gets.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/state/async_read.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_wizard/application/character_wizard_controller.h"
#include "features/character_wizard/data/laravel_character_wizard_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for server texts the user must not see, such as the message of a 500 answer.
const QString generic = QStringLiteral("Не удалось сохранить шаг создания персонажа. Повторите попытку.");
// Takes the place of the generic text when the failed step is "inventory".
const QString inventory =
    QStringLiteral("Не удалось сохранить снаряжение. Проверьте выбранные варианты и повторите попытку.");
// Wins over the inventory text as well: the row without a connection uses that step and still
// expects this message.
const QString connection = QStringLiteral("Не удалось связаться с сервером. Проверьте интернет и повторите попытку.");

// The extra braces around each id and name pair list make a one-element array of objects, so
// "races" and "classes" are lists here. There is no "avatars" key.
Json bootstrapAnswer()
{
    return Json{
        {"start", {{"races", {{{"id", 1}, {"name", "Эльф"}}}}, {"classes", {{{"id", 2}, {"name", "Волшебник"}}}}}}};
}

// One step name fills the current step, the single entry of "steps" and the screen type. Without a
// status it becomes the character's status too: draftAnswer(41, "skills") has status "skills".
Json draftAnswer(qint64 id, const char* step, const char* status = nullptr)
{
    return Json{{"draft",
                 {{"character", {{"id", id}, {"name", "Арвен"}, {"status", status ? status : step}}},
                  {"current_step", step},
                  {"steps", {{{"id", step}, {"state", "active"}}}},
                  {"screen", {{"type", step}}}}}};
}

} // namespace

// Lets requestMessages_data() keep whole responses in a test-data column.
Q_DECLARE_METATYPE(FakeResponse)

// The wizard's repository and controller as the composition root builds them, over real HTTP.
class CharacterWizardControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared last, so that implicit destruction, which runs in reverse order, also takes the
    // scope down before the folder and the backend it was configured with.
    std::unique_ptr<AppScope> m_scope;

    CharacterWizardController& controller() { return m_scope->characterWizardControllerProvider(); }
    CharacterWizardRepository& repository() { return m_scope->characterWizardRepositoryProvider(); }
    // Throws instead of returning defaults, so a test that has not loaded the wizard stops here. A
    // value alone is not enough; the state must also report hasData().
    const CharacterWizardViewState& data()
    {
        const CharacterWizardViewState* value = controller().state().value();
        if (!value || !controller().state().hasData()) {
            throw std::runtime_error("the wizard holds no data");
        }
        return *value;
    }
    // Messages come in the order they were written. The default prefix keeps log lines of other
    // parts of the app out of the exact comparisons.
    QStringList log(const QString& prefix = QStringLiteral("wizard."))
    {
        return testsupport::logMessages(m_scope->appLogControllerProvider(), std::nullopt, prefix);
    }
    // Both routes must be registered before load() runs, since one load asks for the options and
    // the current draft. Only the draft answer varies between tests.
    void loadWith(Json current)
    {
        m_backend->on("GET", "/character-wizard/bootstrap", FakeResponse::json(bootstrapAnswer()));
        m_backend->on("GET", "/character-wizard/current", FakeResponse::json(std::move(current)));
        testsupport::await(controller().load());
    }
    // The message a failed request of the repository turns into.
    QString requestMessage(FakeResponse answer, const QString& step)
    {
        m_backend->on("POST", "/character-wizard/41/submit", std::move(answer));
        try {
            testsupport::await(repository().submitStep(41, Json::object(), step));
            return QStringLiteral("(none)");
        } catch (const CharacterWizardRequestException& failure) {
            return failure.text();
        }
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The scope needs the backend's address and the folder's path, so both must exist by now.
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        // Saved through the scope's own store, so that the wizard's requests carry "Bearer
        // token-1".
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("1"),
                                                   QStringLiteral("Игрок"), QStringLiteral("a@b.c")}));
    }
    void cleanup()
    {
        // The scope goes first because it was set up with the other two. Resetting an empty
        // pointer does nothing, so a test may already have dropped the backend itself.
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    void loadResumesTheUnfinishedDraft()
    {
        // A new controller reports loading even before load() is called.
        QVERIFY(controller().state().isLoading());
        loadWith(draftAnswer(41, "skills"));
        QCOMPARE(data().bootstrap.races[0].name, QStringLiteral("Эльф"));
        QVERIFY(data().draft);
        QCOMPARE(data().draft->currentStep, QStringLiteral("skills"));
        QVERIFY(!data().isSubmitting);
        QCOMPARE(log(), (QStringList{QStringLiteral("wizard.load begin"),
                                     QStringLiteral("wizard.load resume draft 41 skills")}));
        const auto requests = m_backend->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, QStringLiteral("/character-wizard/bootstrap"));
        QCOMPARE(requests[1].path, QStringLiteral("/character-wizard/current"));
        QCOMPARE(requests[1].header("Authorization"), QStringLiteral("Bearer token-1"));
    }

    void loadWithoutDraftShowsTheStartForm()
    {
        // An explicit null draft is a normal answer, not a failure: the state holds data with no
        // draft in it.
        loadWith(Json{{"draft", nullptr}});
        QVERIFY(!data().draft);
        QCOMPARE(log().last(), QStringLiteral("wizard.load no active draft"));
    }

    // A reload keeps the shown draft, busy, until the answers arrive.
    void reloadKeepsTheDraftWhileBusy()
    {
        loadWith(draftAnswer(41, "skills"));
        // The delay keeps the reload in flight while the busy state is checked.
        m_backend->on("GET", "/character-wizard/bootstrap",
                      FakeResponse::json(bootstrapAnswer()).after(std::chrono::milliseconds(200)));
        m_backend->on("GET", "/character-wizard/current", FakeResponse::json(draftAnswer(41, "abilities")));
        // Not awaited yet: load() must have set the busy flag by the time it returns its task.
        auto task = controller().load();
        QVERIFY(data().isSubmitting);
        QCOMPARE(data().draft->currentStep, QStringLiteral("skills"));
        testsupport::await(std::move(task));
        QVERIFY(!data().isSubmitting);
        QCOMPARE(data().draft->currentStep, QStringLiteral("abilities"));
    }

    void failedLoadIsTheErrorState_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("text");
        QTest::addRow("server error") << true << generic;
        QTest::addRow("signed out") << false
                                    << QStringLiteral("Exception: You need to sign in before opening the wizard.");
    }
    void failedLoadIsTheErrorState()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, text);
        if (!signedIn) {
            // init() has signed the user in, so this row has to undo it: the inner await gets the
            // store, the outer one waits for the clearing.
            testsupport::await(testsupport::await(m_scope->authSessionStoreProvider())->clear());
        }
        m_backend->on("GET", "/character-wizard/bootstrap", FakeResponse::json(Json{{"message", "boom"}}, 500));
        testsupport::await(controller().load());
        QVERIFY(controller().state().hasError());
        QCOMPARE(controller().state().errorText(), text);
        QCOMPARE(log().last(), QStringLiteral("wizard.load failed ") + text);
        if (!signedIn) {
            // Without a session the load must fail before it sends anything, even though an answer
            // is registered.
            QVERIFY(m_backend->requests().isEmpty());
        }
    }

    void startSendsTheTrimmedNameAndShowsTheDraft()
    {
        loadWith(Json::object());
        m_backend->on("POST", "/character-wizard/start", FakeResponse::json(draftAnswer(41, "features")));
        // The arguments are avatar 7, class 2, the name and race 1, as the body below shows. The
        // numbers are easy to swap, so each has its own value.
        testsupport::await(controller().startDraft(7, 2, QStringLiteral("  Арвен "), 1));
        const auto requests = m_backend->requestsTo("POST", "/character-wizard/start");
        QCOMPARE(requests.size(), 1);
        // Compared as text, so the order of the keys matters as well as their values.
        QCOMPARE(QString::fromUtf8(requests[0].body),
                 QStringLiteral(R"({"name":"Арвен","race_id":1,"class_id":2,"avatar_index":7})"));
        QCOMPARE(data().draft->character.id, qint64(41));
        // The first two lines come from loadWith(): the beginning of the load and the missing
        // draft.
        QCOMPARE(log().mid(2), (QStringList{QStringLiteral("wizard.start submit Арвен class=2 race=1 avatar=7"),
                                            QStringLiteral("wizard.start success draft=41 step=features")}));
    }

    // A refused start or step keeps what was shown and says why; the next request clears the message.
    void refusedRequestsKeepTheDraftAndShowTheMessage()
    {
        loadWith(draftAnswer(41, "skills"));
        m_backend->on(
            "POST", "/character-wizard/41/submit",
            FakeResponse::json(Json{{"message", "Ошибка"}, {"errors", {{"skills", {"Выберите два навыка."}}}}}, 422));
        testsupport::await(controller().submitStep(41, Json{{"skills", {3}}}, QStringLiteral("skills")));
        QCOMPARE(data().draft->currentStep, QStringLiteral("skills"));
        // The field's own message is preferred to the general "Ошибка" of the same answer.
        QCOMPARE(data().errorMessage, std::optional<QString>(QStringLiteral("Выберите два навыка.")));
        QCOMPARE(log().last(), QStringLiteral("wizard.submit failed skills Выберите два навыка."));
        const auto sent = m_backend->requestsTo("POST", "/character-wizard/41/submit");
        // The controller's caller passes only the payload; the step name is put beside it in the
        // body.
        QCOMPARE(QString::fromUtf8(sent[0].body), QStringLiteral(R"({"step":"skills","payload":{"skills":[3]}})"));

        m_backend->on("POST", "/character-wizard/41/submit", FakeResponse::json(draftAnswer(41, "abilities")));
        testsupport::await(controller().submitStep(41, Json::object(), QStringLiteral("skills")));
        QCOMPARE(data().draft->currentStep, QStringLiteral("abilities"));
        QCOMPARE(data().errorMessage, std::nullopt);
        QCOMPARE(log().last(), QStringLiteral("wizard.submit next=abilities status=abilities"));

        // A successful status without a draft still counts as a failure, and the draft from the
        // step before must stay on screen.
        m_backend->on("POST", "/character-wizard/start", FakeResponse::json(Json{{"ok", true}}));
        testsupport::await(controller().startDraft(1, 2, QStringLiteral("Борин"), 1));
        QCOMPARE(data().draft->currentStep, QStringLiteral("abilities"));
        QCOMPARE(data().errorMessage,
                 std::optional<QString>(QStringLiteral("Exception: Wizard draft was not returned by the server.")));
    }

    void resetShowsTheStartFormWithTheOldOptions()
    {
        // Before any load there are no options to go back to, so a reset leaves the state loading.
        controller().reset();
        QVERIFY(controller().state().isLoading());
        loadWith(draftAnswer(41, "completed"));
        controller().reset();
        // Read straight after reset(), with no request awaited: the draft is gone while the
        // options of the last load remain.
        QVERIFY(!data().draft);
        QCOMPARE(data().bootstrap.classes[0].name, QStringLiteral("Волшебник"));
    }

    void requestMessages_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        const auto json = [](const char* text, int status) { return FakeResponse::json(Json::parse(text), status); };
        // The first entry of the list is used and trimmed: "  Имя занято " becomes "Имя занято",
        // and "x" is ignored.
        QTest::addRow("first message of a field")
            << json(R"({"errors": {"name": ["  Имя занято ", "x"]}})", 422) << "skills"
            << "Имя занято";
        QTest::addRow("plain text error") << json(R"({"errors": {"name": "Слишком длинно"}})", 422) << "skills"
                                          << "Слишком длинно";
        // The only message trims to nothing, so the whole value is shown as JSON instead.
        QTest::addRow("empty first message, then the value printed")
            << json(R"({"errors": {"a": [" "]}})", 422) << "skills"
            << R"([" "])";
        QTest::addRow("empty errors fall to message")
            << json(R"({"errors": {}, "message": "Неверно"})", 422) << "skills"
            << "Неверно";
        // The same text is sent with 500 and with 422 below, so the status alone decides whether
        // the user sees it.
        QTest::addRow("500 message hidden") << json(R"({"message": "SQLSTATE"})", 500) << "skills" << generic;
        QTest::addRow("500 message hidden, inventory")
            << json(R"({"message": "SQLSTATE"})", 500) << "inventory" << inventory;
        QTest::addRow("422 message shown") << json(R"({"message": "SQLSTATE"})", 422) << "skills"
                                           << "SQLSTATE";
        QTest::addRow("body not an object") << FakeResponse::text("oops", 502) << "skills" << generic;
        // Status 0: the backend is gone and its port refuses the connection.
        QTest::addRow("no connection, inventory") << FakeResponse::empty(0) << "inventory" << connection;
    }
    void requestMessages()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, step);
        QFETCH(QString, message);
        // Such a response is never registered; it only marks the row. The scope keeps the address
        // of the backend destroyed here.
        if (answer.status == 0) {
            m_backend.reset();
            try {
                testsupport::await(repository().submitStep(41, Json::object(), step));
                QFAIL("the request must fail");
            } catch (const CharacterWizardRequestException& failure) {
                QCOMPARE(failure.text(), message);
            }
            return;
        }
        QCOMPARE(requestMessage(answer, step), message);
    }

    // The wizard's first load runs once; leaving a completed wizard makes the next visit load again.
    void theLoaderLoadsOnceUntilInvalidated()
    {
        m_backend->on("GET", "/character-wizard/bootstrap", FakeResponse::json(bootstrapAnswer()));
        m_backend->on("GET", "/character-wizard/current", FakeResponse::json(Json::object()));
        testsupport::await(m_scope->characterWizardLoaderProvider().future());
        // The second wait must reuse the finished load, so the count below stays at one.
        testsupport::await(m_scope->characterWizardLoaderProvider().future());
        QCOMPARE(m_backend->requestsTo("GET", "/character-wizard/bootstrap").size(), 1);
        m_scope->invalidateCharacterWizardLoader();
        testsupport::await(m_scope->characterWizardLoaderProvider().future());
        // The backend counts since the start of the test, so two means exactly one more load after
        // the invalidation.
        QCOMPARE(m_backend->requestsTo("GET", "/character-wizard/bootstrap").size(), 2);
    }
};

// Network calls need an event loop but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(CharacterWizardControllerTest)
#include "character_wizard_controller_test.moc"
