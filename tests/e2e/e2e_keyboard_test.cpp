#include "app/app_scope.h"
#include "app/emberhall_app.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "core/update/app_update_info.h"
#include "e2e/e2e_backend.h"
#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/character_sheet_view.h"
#include "shared/ui/eh_accessible.h"
#include "shared/widgets/app_update_dialog.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// The program used with the keyboard alone, against the real local backend: every step below is a
// key pressed on whatever has the focus (Tab, Shift+Tab, Enter, Space, typed text), never a click
// and never a call into a screen.
class E2eKeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<EmberhallApp> m_app;

    static QWidget* focused() { return QApplication::focusWidget(); }

    // Presses `key` on the focused control (the window when nothing has the focus).
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focused() != nullptr ? focused() : m_app.get(), key, modifiers);
    }

    void type(const QString& text) { QTest::keyClicks(focused(), text); }

    // Presses Tab (or Shift+Tab) until the focused control satisfies `wanted`; false when a whole
    // round of the window went by without it.
    bool tabUntil(const std::function<bool(QWidget*)>& wanted, bool backwards = false, int maxPresses = 400)
    {
        for (int press = 0; press < maxPresses; ++press) {
            key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            if (focused() != nullptr && wanted(focused())) {
                return true;
            }
        }
        return false;
    }
    bool tabTo(const QString& objectName, bool backwards = false)
    {
        return tabUntil([&objectName](QWidget* w) { return w->objectName() == objectName; }, backwards);
    }

    QString currentRouteName() const
    {
        const Route* route = m_app->navigator().currentRoute();
        return route != nullptr ? route->name() : QStringLiteral("<none>");
    }

    QWidget* shown(const QString& name) const
    {
        for (QWidget* widget : m_app->findChildren<QWidget*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    std::int64_t characterNamed(const std::string& token, const QString& name) const
    {
        const DevReply reply = m_backend->get("/api/characters", token);
        for (const auto& character : reply.body["characters"]) {
            if (QString::fromStdString(character["name"].get<std::string>()) == name) {
                return character["id"].get<std::int64_t>();
            }
        }
        return 0;
    }

private Q_SLOTS:
    void initTestCase() { m_backend = e2e::startBackend(); }
    void cleanupTestCase() { m_backend.reset(); }

    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        m_app = std::make_unique<EmberhallApp>(*m_scope);
        m_app->resize(1280, 720);
        m_app->show();
        m_app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app.get()));
    }
    void cleanup()
    {
        m_app.reset();
        m_scope.reset();
        testsupport::drainEvents();
    }

    void signInOpenACharacterAndMarkASpellSlot()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginScreen")), 10000);

        // Sign in: the first Tab reaches the e-mail field, the next one the password.
        QVERIFY(tabTo(QStringLiteral("loginEmailField")));
        type(e2e::demoEmail);
        key(Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("loginPasswordField"));
        type(e2e::demoPassword);
        // Enter in a field does not send the form: only the button does.
        key(Qt::Key_Return);
        QTest::qWait(300);
        QVERIFY(shown(QStringLiteral("loginScreen")));
        QVERIFY(m_scope->authControllerProvider().session() == std::nullopt);
        QVERIFY(tabTo(QStringLiteral("loginSubmitButton")));
        QCOMPARE(EHAccessible::spokenName(focused()), QStringLiteral("Войти"));
        key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("charactersCards")), 10000);
        QVERIFY(m_scope->authControllerProvider().session().has_value());
        const std::string token = m_scope->authControllerProvider().session()->token.toStdString();

        // Open a character: Tab to its card in the roster and press Enter.
        const std::int64_t id = characterNamed(token, QStringLiteral("Элара Звёздный Свет"));
        QVERIFY(id != 0);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("characterCard_%1").arg(id)), 10000);
        QVERIFY(tabTo(QStringLiteral("characterCard_%1").arg(id)));
        QCOMPARE(EHAccessible::spokenName(focused()), QStringLiteral("Элара Звёздный Свет"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sheetHeader")), 10000);

        // The spells tab, then the first free first-level slot: Space marks it used.
        QVERIFY(tabTo(QStringLiteral("sectionTab_spells")));
        key(Qt::Key_Enter);
        const qint64 usedBefore =
            CharacterDetail::fromJson(m_backend->character(id, token)).spellSlotRows.value(QStringLiteral("1")).used;
        const QString markName = QStringLiteral("spellSlotMark_1_%1").arg(usedBefore + 1);
        QTRY_VERIFY(shown(markName));
        QVERIFY(tabUntil([&markName](QWidget* w) { return w->objectName() == markName; }));
        QCOMPARE(EHAccessible::checked(focused()), std::optional<bool>(false));
        key(Qt::Key_Space);

        // The command reached the server, and the mark now says so to a screen reader too.
        QTRY_COMPARE_WITH_TIMEOUT(
            CharacterDetail::fromJson(m_backend->character(id, token)).spellSlotRows.value(QStringLiteral("1")).used,
            usedBefore + 1, 10000);
        QTRY_COMPARE(EHAccessible::checked(shown(markName)), std::optional<bool>(true));

        // Reading order: the button below the section comes after the section's controls.
        QVERIFY(tabTo(QStringLiteral("backToListButton")));
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(shown(QStringLiteral("section_spells"))->isAncestorOf(focused()), qPrintable(focused()->objectName()));

        // Export to PDF: the actions menu opened with Space, its entry chosen with the arrows and
        // Enter. The save dialog is the system's: it stands in here as an answer with the path the
        // user would type, and the suggestion it was offered is checked.
        const QString pdfPath = m_files->filePath(QStringLiteral("elara.pdf"));
        auto* view = m_app->findChild<CharacterSheetView*>();
        QVERIFY(view);
        QString suggested;
        view->setPdfPathChooser([&](QWidget*, const QString& suggestion) {
            suggested = suggestion;
            return pdfPath;
        });
        QVERIFY(tabTo(QStringLiteral("sheetActionsButton")));
        key(Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (int press = 0; press < menu->actions().size() &&
                            !(menu->activeAction() && menu->activeAction()->objectName() == "exportPdfAction");
             ++press) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QVERIFY(menu->activeAction() && menu->activeAction()->objectName() == QStringLiteral("exportPdfAction"));
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(suggested.endsWith(QStringLiteral("Элара Звёздный Свет.pdf")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdfPath).size() > 0, 10000);
        QTRY_COMPARE(m_app->navigator().currentMessage(),
                     QStringLiteral("PDF сохранён: ") + QDir::toNativeSeparators(pdfPath));
    }

    // Ctrl+1, Ctrl+2 and Ctrl+3 reach the main sections from a screen with the main navigation.
    void sectionKeysSwitchTheMainScreens()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginScreen")), 10000);
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        QVERIFY(signedIn.isSuccess());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("charactersCards")), 10000);

        key(Qt::Key_2, Qt::ControlModifier);
        QTRY_VERIFY(shown(QStringLiteral("lobbiesScreen")));
        QCOMPARE(currentRouteName(), QStringLiteral("/lobbies"));
        key(Qt::Key_1, Qt::ControlModifier);
        QTRY_VERIFY(shown(QStringLiteral("charactersListScreen")));
        key(Qt::Key_3, Qt::ControlModifier);
        QTRY_VERIFY(shown(QStringLiteral("notificationInboxScreen")));
        // The inbox has no main navigation: the section keys do nothing there.
        key(Qt::Key_2, Qt::ControlModifier);
        QTest::qWait(200);
        QVERIFY(shown(QStringLiteral("notificationInboxScreen")));
    }

    // Escape closes a dialog that may be left unanswered, and leaves one that must be answered.
    void escapeClosesOnlyWhatMayBeDismissed_data()
    {
        QTest::addColumn<bool>("forcedUpdate");
        QTest::addColumn<bool>("closes");
        QTest::addRow("optional update") << false << true;
        QTest::addRow("forced update") << true << false;
    }
    void escapeClosesOnlyWhatMayBeDismissed()
    {
        QFETCH(bool, forcedUpdate);
        QFETCH(bool, closes);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginScreen")), 10000);
        AppUpdateInfo info;
        info.updateAvailable = true;
        info.isForce = forcedUpdate;
        info.currentVersion = QStringLiteral("1.0.0");
        info.latestVersion = QStringLiteral("1.1.0");
        info.downloadUrl = QStringLiteral("http://127.0.0.1:9/update.zip");
        runDetached(AppUpdateDialog::show(m_app->navigator().currentRoute()->page(), info,
                                          &m_scope->appUpdateServiceProvider()));
        QTRY_COMPARE(m_app->navigator().openModals().size(), 1);
        QWidget* dialog = m_app->navigator().openModals().first();
        // The dialog holds the keyboard: Tab reaches its buttons, and Escape goes to it.
        QVERIFY(tabTo(QStringLiteral("appUpdateButton")));
        QVERIFY(dialog->isAncestorOf(focused()));
        key(Qt::Key_Escape);
        QTest::qWait(300);
        QCOMPARE(m_app->navigator().openModals().isEmpty(), closes);
    }

    // A sheet that may be dismissed closes with Escape and gives the focus back to what opened it;
    // while it is open, Tab stays inside it.
    void escapeClosesTheSyncSheetAndTabStaysInside()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginScreen")), 10000);
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        QVERIFY(signedIn.isSuccess());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("charactersCards")), 10000);
        QTRY_VERIFY(shown(QStringLiteral("syncStatus")) && shown(QStringLiteral("syncStatus"))->isEnabled());

        QVERIFY(tabTo(QStringLiteral("syncStatus")));
        key(Qt::Key_Return);
        QTRY_COMPARE(m_app->navigator().openModals().size(), 1);
        QWidget* sheet = m_app->navigator().openModals().first();
        for (int press = 0; press < 12; ++press) {
            key(Qt::Key_Tab);
            QVERIFY2(sheet->isAncestorOf(focused()), qPrintable(focused()->objectName()));
        }
        key(Qt::Key_Escape);
        QTRY_VERIFY(m_app->navigator().openModals().isEmpty());
        QCOMPARE(focused()->objectName(), QStringLiteral("syncStatus"));
    }
};

QTEST_MAIN(E2eKeyboardTest)
#include "e2e_keyboard_test.moc"
