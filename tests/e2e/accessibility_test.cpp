/*
 * Drives the program's window into one state per data row and runs a focus check on it. The row
 * functions store each state as an opener, a function that receives the test object and reaches
 * the state through its public helpers. Before each row a new folder, scope and window are built,
 * while one backend serves the whole run, so what an opener changes on the server stays for later
 * rows. After the opener the window is inspected once and the findings are turned into test
 * failures. Helpers that ask the server directly use the token kept by the sign-in, so they must
 * run after it.
 */
#include "app/app_routes.h"
#include "app/app_scope.h"
#include "app/emberhall_app.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "core/update/app_update_info.h"
#include "devserver/devserver_wizard_payloads.h"
#include "e2e/accessibility_check.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/character_sheet/presentation/character_edit_form.h"
#include "features/character_sheet/presentation/character_sheet_format.h"
#include "shared/ui/eh_clickable.h"
#include "shared/widgets/app_update_dialog.h"
#include "support/await_task.h"

#include <QAbstractButton>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Declared ahead because the opener type takes the class by reference before its body is seen.
class AccessibilityTest;

namespace {

// Brings the window into the state a row checks: a screen, a tab of it, or a dialog over it.
using Opener = std::function<void(AccessibilityTest&)>;

} // namespace

// Lets QTest keep openers in a data column and fetch them back. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Opener)

// Every screen and dialog of the program, built against the local backend with its demo data in
// the state that shows the most controls, walked as a keyboard and screen-reader user meets it:
// each control that takes Tab focus must have a name a screen reader can say, and Tab from the
// first control must reach every one of them.
//
// A new screen or dialog is one more row in `everyScreenAndDialog_data`: an opener that signs in
// (or not), opens the route and presses what leads to the state to check.
class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    // Declared so that each member comes after what it depends on: the scope keeps its files in
    // this folder and the window is built on the scope. Destruction runs the other way round.
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<EmberhallApp> m_app;
    // Session token of the last sign-in, for requests made straight to the backend. It is not
    // cleared between rows, so a row must sign in before it uses a helper that sends it.
    std::string m_token;

public:
    // --- what the openers use ---------------------------------------------------------------------

    [[nodiscard]] EmberhallApp& app() const { return *m_app; }
    [[nodiscard]] Navigator& navigator() const { return m_app->navigator(); }
    [[nodiscard]] AppScope& scope() const { return *m_scope; }

    // Waits for the sign-in screen the program opens without a session.
    void signedOut() { QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginScreen")), 10000); }

    // Signs in as `email` through the program's controller; the window then shows the roster.
    void signIn(const QString& email = e2e::demoEmail, const QString& password = e2e::demoPassword)
    {
        // The wait makes the signed-out start a precondition: an opener can sign in once, from the
        // first screen of a new window.
        signedOut();
        const Result<AuthSession> result = testsupport::await(m_scope->authControllerProvider().login(email, password));
        // A failed check returns from this helper only, and the opener that called it carries on.
        // The test body asks afterwards whether something failed.
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        m_token = result.value().token.toStdString();
        // The navigation is started without waiting for its result. The wait on the roster's cards
        // below is what tells that the screen has arrived.
        runDetached(navigator().clearAndPushNamed(AppRoutes::characters));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("charactersCards")), 10000);
    }

    // Pushes a route and waits until it is on top. That says nothing about its content, so openers
    // follow it with a wait for a widget of the screen.
    void open(const QString& route, const QVariant& argument = {})
    {
        runDetached(navigator().pushNamed(route, argument));
        // The expression is evaluated again and again while waiting, so the null test has to come
        // before the name is read.
        QTRY_VERIFY(navigator().currentRoute() && navigator().currentRoute()->name() == route);
    }

    // Asks the server, not the window, and returns the id of the first character with exactly this
    // name, or 0 if the list has none. Needs the token of an earlier sign-in.
    [[nodiscard]] std::int64_t characterNamed(const QString& name) const
    {
        const DevReply reply = m_backend->get("/api/characters", m_token);
        for (const auto& character : reply.body["characters"]) {
            if (QString::fromStdString(character["name"].get<std::string>()) == name) {
                return character["id"].get<std::int64_t>();
            }
        }
        return 0;
    }

    // The shown widget named `name` (on the top route or in an open dialog), or null.
    [[nodiscard]] QWidget* shown(const QString& name) const
    {
        for (QWidget* widget : m_app->findChildren<QWidget*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // Waits until `name` is shown and presses it as the program's clickable widgets are pressed.
    void press(const QString& name, int timeoutMs = 10000)
    {
        // A widget that is visible but still disabled is waited for too, since a press on it would
        // do nothing.
        QTRY_VERIFY2_WITH_TIMEOUT(shown(name) && shown(name)->isEnabled(), qPrintable(name + " not shown"), timeoutMs);
        QWidget* target = shown(name);
        // Two kinds of widget can be pressed: Qt buttons, and widgets that carry a clickable
        // helper as a direct child. The search stays at direct children so that a clickable deeper
        // inside, belonging to another control, is not triggered instead.
        if (auto* button = qobject_cast<QAbstractButton*>(target)) {
            button->click();
        } else if (auto* click = target->findChild<EHClickable*>(QString(), Qt::FindDirectChildrenOnly)) {
            click->trigger();
        } else {
            QFAIL(qPrintable(name + " cannot be pressed"));
        }
        // Handles the events the press has queued, so that the opener's next step meets their
        // effect.
        testsupport::drainEvents();
    }

    // Waits for visibility only. Unlike a press, it accepts a disabled widget.
    void waitShown(const QString& name, int timeoutMs = 10000)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(shown(name), qPrintable(name + " not shown"), timeoutMs);
    }

    // Waits until a dialog or sheet is open and has finished sliding in.
    void waitForModal()
    {
        QTRY_VERIFY(!navigator().openModals().isEmpty());
        // An open modal is listed before its slide has ended, so the slide time is waited out with
        // 60 ms to spare. The event loop keeps running meanwhile, which the animation needs.
        QTest::qWait(ModalOverlay::slideMilliseconds + 60);
    }

    // Triggers the entry `label` of the shown menu `menuName`, as its keyboard or mouse choice does.
    void chooseMenuEntry(const QString& menuName, const QString& label)
    {
        // Found by name alone, so the menu need not be popped up. There is no waiting here: the
        // screen that owns it must already be there, which the lobby opener ensures.
        auto* menu = m_app->findChild<QMenu*>(menuName);
        QVERIFY2(menu, qPrintable(menuName));
        for (QAction* action : menu->actions()) {
            // The whole text has to match, so an entry renamed in the program fails the row with
            // the label in its message.
            if (action->text() == label) {
                action->trigger();
                testsupport::drainEvents();
                return;
            }
        }
        QFAIL(qPrintable(label + " not in " + menuName));
    }

    // Signs in first, because the character's id is looked up with the new token. The id goes to
    // the route as an int inside the variant, as for the other character routes here.
    void openSheet(const QString& character = QStringLiteral("Элара Звёздный Свет"))
    {
        signIn();
        open(QString(AppRoutes::characterSheet), QVariant::fromValue(int(characterNamed(character))));
        waitShown(QStringLiteral("sheetHeader"));
    }

    void openEditor()
    {
        signIn();
        open(QString(AppRoutes::characterEdit), QVariant::fromValue(int(characterNamed("Элара Звёздный Свет"))));
        waitShown(QStringLiteral("characterEditForm"));
    }

    // Starts a draft of an elf wizard (every step, spells included) on the server and answers its
    // steps as a player taking the first offers would, up to `step`; then opens the wizard on it.
    void openWizardAt(const std::string& step)
    {
        signIn();
        // The draft is made by a direct request, so the window knows nothing of it until the
        // wizard route is opened at the end.
        const Json start{{"name", "Ариэн"}, {"race_id", 2}, {"class_id", 2}, {"avatar_index", 3}};
        DevReply reply = m_backend->post("/api/character-wizard/start", start, m_token);
        QCOMPARE(reply.status, 201);
        Json draft = reply.body["draft"];
        // The submit address stays the same for the whole draft, so it is built once. The id is a
        // JSON number, and dumping it gives bare digits that fit into the path.
        const std::string submit = "/api/character-wizard/" + draft["character"]["id"].dump() + "/submit";
        // Each turn answers the step the server names as current and goes on with the draft from
        // its reply, so the order of steps is the server's. For "skills" it submits whatever comes
        // before skills and stops with skills itself unanswered.
        while (draft["current_step"].get<std::string>() != step) {
            const std::string current = draft["current_step"].get<std::string>();
            // Ends the loop for a step this draft never stops at; without it the loop would try to
            // submit an answer for a finished draft.
            QVERIFY2(current != "completed", step.c_str());
            // The payload is built from the choices in the draft's own screen data, so it fits
            // what the server has just offered.
            const Json answer{{"step", current}, {"payload", wizardpayloads::valid(current, draft["screen"]["data"])}};
            reply = m_backend->post(submit, answer, m_token);
            QVERIFY2(reply.status == 200, reply.body.dump().c_str());
            draft = reply.body["draft"];
        }
        open(QString(AppRoutes::characterWizard));
        // The form is named after the step, so "spells" waits for "spellsStepForm". The route was
        // given no draft id, and this wait is what proves that the wizard opened at the wanted
        // step.
        waitShown(QString::fromStdString(step) + QStringLiteral("StepForm"));
    }

    // Elara's change history with one hit-point change the server accepted (so its entry offers undo)
    // and one command still waiting in the local queue.
    void openHistory()
    {
        signIn();
        const std::int64_t id = characterNamed(QStringLiteral("Элара Звёздный Свет"));
        const DevReply character = m_backend->get("/api/characters/" + std::to_string(id), m_token);
        // The command below states which version of the character it was made on, so the current
        // one is read just before.
        const std::int64_t version = character.body["character"]["version"].get<std::int64_t>();
        const Json hit =
            devCommand("a11y-hit", id, version, "update_gameplay", Json{{"field", "current_hp"}, {"value", 5}});
        // Pushed straight to the server, past the program's own queue, so the change is already in
        // the history when the screen loads.
        const DevReply pushed = m_backend->post("/api/sync/push", devPushBody(Json::array({hit})), m_token);
        // The status alone is not enough: the reply lists accepted commands, and the one sent has
        // to be among them.
        QVERIFY2(pushed.status == 200 && pushed.body["accepted"].size() == 1, pushed.body.dump().c_str());
        open(QString(AppRoutes::characterHistory), QVariant::fromValue(int(id)));
        // The buttons' names end in an id that is not known here, so they are matched by prefix.
        // Once one exists, the list has loaded and offers an undo.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_app->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^historyUndo_"))).isEmpty(), 10000);
    }

    // Uses another account than the default of the sign-in. The player row opens the same lobby 1
    // with the demo account, so the two rows differ only in the role.
    void openLobbyAsMaster()
    {
        signIn(QStringLiteral("master@emberhall.local"), QStringLiteral("master12345"));
        open(QString(AppRoutes::lobbyDetail), QVariant::fromValue(1));
        waitShown(QStringLiteral("lobbyContent"));
    }

private:
    // Adds the rows for whole screens and their tabs. The openers are only stored here and run
    // later, one per window, so they must capture by value whatever they need.
    static void addScreenRows()
    {
        QTest::addRow("login") << Opener([](AccessibilityTest& t) { t.signedOut(); });
        QTest::addRow("register") << Opener([](AccessibilityTest& t) {
            t.signedOut();
            t.press(QStringLiteral("loginRegisterLink"));
            t.waitShown(QStringLiteral("registerScreen"));
        });
        QTest::addRow("characters") << Opener([](AccessibilityTest& t) { t.signIn(); });
        // The rows come from the sheet's own list of sections, so a new tab gets its row without a
        // change here. A tab with the key "spells" gives the row "sheet, spells" and the press on
        // "sectionTab_spells".
        for (const SheetTabMeta& tab : CharacterSheetFormat::sections()) {
            // The key is copied into the opener, because the loop's reference is gone by the time
            // the row runs.
            QTest::addRow("sheet, %s", qPrintable(tab.key)) << Opener([key = tab.key](AccessibilityTest& t) {
                t.openSheet();
                t.press(QStringLiteral("sectionTab_") + key);
            });
        }
        for (const SheetTabMeta& tab : CharacterEditForm::tabs()) {
            QTest::addRow("freeform editor, %s", qPrintable(tab.key)) << Opener([key = tab.key](AccessibilityTest& t) {
                t.openEditor();
                t.press(QStringLiteral("sectionTab_") + key);
            });
        }
        QTest::addRow("wizard") << Opener([](AccessibilityTest& t) {
            t.signIn();
            t.open(QString(AppRoutes::characterWizard));
            t.waitShown(QStringLiteral("characterWizardScreen"));
            // The wait above sees only the screen itself. These 300 ms let the event loop run on,
            // so that content arriving after it can be in place before the walk.
            QTest::qWait(300);
        });
        // The steps are string literals, which live as long as the program, so the openers may
        // keep the bare pointer. These rows leave drafts on the shared backend; in a full run the
        // plain wizard row above comes before them.
        for (const char* step :
             {"features", "skills", "abilities", "spells", "inventory", "characteristics", "languages", "background"}) {
            QTest::addRow("wizard, %s", step) << Opener([step](AccessibilityTest& t) { t.openWizardAt(step); });
        }
        QTest::addRow("level-up") << Opener([](AccessibilityTest& t) {
            t.signIn();
            t.open(QString(AppRoutes::levelUp), QVariant::fromValue(int(t.characterNamed("Элара Звёздный Свет"))));
            t.waitShown(QStringLiteral("levelUpScreen"));
            QTest::qWait(300);
        });
        QTest::addRow("change history") << Opener([](AccessibilityTest& t) { t.openHistory(); });
        QTest::addRow("lobbies") << Opener([](AccessibilityTest& t) {
            t.signIn();
            t.press(QStringLiteral("sectionLobbies"));
            t.waitShown(QStringLiteral("lobbiesList"));
        });
        QTest::addRow("lobby, as master") << Opener([](AccessibilityTest& t) { t.openLobbyAsMaster(); });
        QTest::addRow("lobby, as player") << Opener([](AccessibilityTest& t) {
            t.signIn();
            t.open(QString(AppRoutes::lobbyDetail), QVariant::fromValue(1));
            t.waitShown(QStringLiteral("lobbyContent"));
        });
        QTest::addRow("notifications") << Opener([](AccessibilityTest& t) {
            t.signIn();
            t.press(QStringLiteral("notificationsButton"));
            t.waitShown(QStringLiteral("notificationInboxScreen"));
            QTest::qWait(300);
        });
    }

    // Adds the rows for dialogs and sheets. Each opener ends only after the modal has slid in,
    // since the walk would otherwise meet a moving window.
    static void addDialogRows()
    {
        QTest::addRow("sync queue sheet") << Opener([](AccessibilityTest& t) {
            t.signIn();
            t.press(QStringLiteral("syncStatus"));
            t.waitForModal();
        });
        QTest::addRow("confirm dialog") << Opener([](AccessibilityTest& t) {
            t.signIn();
            // Presses the first visible delete button and stops at the question. The row never
            // confirms it, so the demo characters that later rows need remain.
            t.press(QStringLiteral("characterDeleteButton"));
            t.waitForModal();
        });
        QTest::addRow("update dialog") << Opener([](AccessibilityTest& t) {
            t.signIn();
            // Filled in by hand so that the dialog appears without an update being offered by a
            // server. The opener does not start the download.
            AppUpdateInfo info;
            info.updateAvailable = true;
            info.currentVersion = QStringLiteral("1.0.0");
            info.latestVersion = QStringLiteral("1.1.0");
            info.releaseNotes = QStringLiteral("Исправления");
            info.fileSize = 1024 * 1024;
            info.downloadUrl = QStringLiteral("http://127.0.0.1:9/update.zip");
            // The dialog gets a pointer to the update service of the scope. That holds because
            // cleanup destroys the window before the scope.
            runDetached(AppUpdateDialog::show(t.navigator().currentRoute()->page(), info,
                                              &t.scope().appUpdateServiceProvider()));
            t.waitForModal();
        });
        QTest::addRow("lobby settings") << Opener([](AccessibilityTest& t) {
            t.openLobbyAsMaster();
            t.chooseMenuEntry(QStringLiteral("lobbyMasterMenu"), QStringLiteral("Настройки"));
            t.waitForModal();
        });
        QTest::addRow("lobby invitations") << Opener([](AccessibilityTest& t) {
            t.openLobbyAsMaster();
            t.chooseMenuEntry(QStringLiteral("lobbyMasterMenu"), QStringLiteral("Приглашения"));
            t.waitForModal();
            QTest::qWait(300);
        });
        QTest::addRow("next game date") << Opener([](AccessibilityTest& t) {
            t.openLobbyAsMaster();
            t.chooseMenuEntry(QStringLiteral("lobbyMasterMenu"), QStringLiteral("Следующая игра"));
            t.waitForModal();
        });
        QTest::addRow("invitation code") << Opener([](AccessibilityTest& t) {
            t.signIn();
            // Each press waits for its own target, so the second one also waits for the lobby
            // section to show its join button.
            t.press(QStringLiteral("sectionLobbies"));
            t.press(QStringLiteral("joinLobbyButton"));
            t.waitForModal();
        });
        QTest::addRow("item picker") << Opener([](AccessibilityTest& t) {
            t.openEditor();
            t.press(QStringLiteral("sectionTab_inventory"));
            t.press(QStringLiteral("addItem"));
            t.waitForModal();
        });
        QTest::addRow("spell picker") << Opener([](AccessibilityTest& t) {
            t.openEditor();
            t.press(QStringLiteral("sectionTab_spells"));
            t.press(QStringLiteral("addSpell"));
            t.waitForModal();
        });
        QTest::addRow("spell details sheet") << Opener([](AccessibilityTest& t) {
            t.openSheet();
            t.press(QStringLiteral("sectionTab_spells"));
            t.waitShown(QStringLiteral("knownSpellList"));
            QWidget* list = t.shown(QStringLiteral("knownSpellList"));
            // The list is given focus with the Tab reason, as if reached from the keyboard, and
            // then gets the Return key. This row thus opens its sheet by key and not through the
            // press helper.
            list->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list, Qt::Key_Return);
            t.waitForModal();
        });
    }

private Q_SLOTS:
    // One backend serves all rows. Rows must therefore not rely on server data that an earlier row
    // may have changed.
    void initTestCase() { m_backend = e2e::startBackend(); }
    void cleanupTestCase() { m_backend.reset(); }

    void init()
    {
        // A new folder for each row means no session saved by the row before, so the program
        // starts at its sign-in screen, which the openers expect.
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        m_app = std::make_unique<EmberhallApp>(*m_scope);
        m_app->resize(1280, 720);
        m_app->show();
        m_app->activateWindow();
        // Qt gives keyboard focus to widgets of the active window only, so a walk with Tab makes
        // no sense before this holds.
        QVERIFY(QTest::qWaitForWindowActive(m_app.get()));
    }
    void cleanup()
    {
        // The window was built on a reference to the scope and has to go first. Events left over
        // from the tear-down are then handled before the next row begins.
        m_app.reset();
        m_scope.reset();
        testsupport::drainEvents();
    }

    void everyScreenAndDialog_data()
    {
        // QTest calls this before a row's window is built, which is why the rows hold functions
        // and not widgets. The column's name must equal the variable fetched in the test.
        QTest::addColumn<Opener>("open");
        addScreenRows();
        addDialogRows();
    }
    void everyScreenAndDialog()
    {
        QFETCH(Opener, open);
        open(*this);
        // Without this return a row whose opener failed would be inspected in the wrong state and
        // report misleading findings on top of the real cause.
        if (QTest::currentTestFailed()) {
            return;
        }
        testsupport::drainEvents();
        const a11ycheck::Findings findings = a11ycheck::inspect(m_app.get());
        // For a review of the order by eye: EMBERHALL_TAB_ORDER=1 prints it.
        if (qEnvironmentVariableIsSet("EMBERHALL_TAB_ORDER")) {
            qInfo().noquote() << findings.order.join(QLatin1Char('\n'));
        }
        // Each check ends the test when it fails, so a row reports one kind of finding at a time:
        // missing names first, then a Tab trap, a loop and controls not reached.
        QVERIFY2(findings.unnamed.isEmpty(), qPrintable(QStringLiteral("focusable without a name: ") +
                                                        findings.unnamed.join(QStringLiteral(", "))));
        QVERIFY2(findings.trapped.isEmpty(), qPrintable(QStringLiteral("Tab does not leave ") + findings.trapped));
        QVERIFY2(findings.loop.isEmpty(),
                 qPrintable(QStringLiteral("Tab goes round without coming back to the start at ") + findings.loop));
        QVERIFY2(findings.unreachable.isEmpty(),
                 qPrintable(QStringLiteral("not reached by Tab: ") + findings.unreachable.join(QStringLiteral(", "))));
    }
};

// Provides main() with the application object that widgets need. The include after it is required
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
