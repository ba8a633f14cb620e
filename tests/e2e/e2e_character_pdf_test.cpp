/*
 * Prints character sheets to PDF and reads the files back to see that nothing is missing. One test
 * takes its rows from the running server, one for each character of each demo account; the other
 * loads a sheet online, stops the server and exports from the screen. The backend is shared by the
 * class, while folder and scope are new for each test. A test that stops the backend sets a flag,
 * and cleanup starts it again for the next one.
 */
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/async/detached.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/presentation/character_sheet_pdf.h"
#include "features/character_sheet/presentation/character_sheet_screen.h"
#include "features/character_sheet/presentation/character_sheet_view.h"
#include "features/character_sheet/presentation/pdf_reading.h"
#include "support/await_task.h"

#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The printed sheet of the characters the real local backend serves: each demo character, loaded
// through the program's own sheet, prints in full on at most two pages; and a sheet opened from the
// cache with the server gone still exports.
class E2eCharacterPdfTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    // True while the shared backend is stopped by a test. Cleanup reads it to decide on a restart.
    bool m_stopped = false;

    // Builds the scope of the test as well, so it comes before any use of it. QVERIFY cannot be
    // used in a function that returns a value; a failure is logged and left to the caller to
    // check.
    bool signIn(const QString& email, const QString& password)
    {
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(email, password));
        if (!signedIn.isSuccess()) {
            qWarning() << "sign-in failed:" << signedIn.message();
        }
        return signedIn.isSuccess();
    }

    std::shared_ptr<CharacterSheetController> openSheet(qint64 id)
    {
        auto sheet = m_scope->characterSheetProvider(id);
        // Waits for the end of loading, whether it succeeded or not, and returns the sheet even
        // after a timeout. Callers must therefore test the character for null.
        if (!QTest::qWaitFor([&sheet] { return !sheet->state().isLoading(); }, 10000)) {
            qWarning() << "the sheet did not load";
        }
        return sheet;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here keeps the tests of the class from running, so a missing tool is reported
        // once with a clear text.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is needed; scripts/install-deps installs it");
        m_backend = e2e::startBackend();
    }
    void cleanupTestCase() { m_backend.reset(); }

    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
    }

    void cleanup()
    {
        // The scope goes before the restart. The new start does not ask for the old port, which
        // does no harm because the next sign-in reads the port anew.
        m_scope.reset();
        if (m_stopped) {
            m_stopped = false;
            m_backend->start(
                [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
        }
    }

    // Runs after the backend has started, since it signs in to each demo account and asks for its
    // characters. The values of a row must follow the order of the columns.
    void everyDemoCharacterPrintsInFull_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<qint64>("id");
        int rows = 0;
        for (const DevDemoAccount& account : DevServerOptions::defaultDemoAccounts()) {
            const DevReply login =
                m_backend->post("/api/auth/login", Json{{"email", account.email}, {"password", account.password}});
            QVERIFY2(login.status == 200, account.email.c_str());
            const std::string token = login.body["token"].get<std::string>();
            for (const std::int64_t id : e2e::characterIds(*m_backend, token)) {
                const Json character = m_backend->character(id, token);
                QTest::addRow("%s", character["name"].get<std::string>().c_str())
                    << QString::fromStdString(account.email) << QString::fromStdString(account.password) << qint64(id);
                ++rows;
            }
        }
        // With no rows nothing would be printed or checked, so an empty table counts as a failure.
        QVERIFY2(rows > 0, "the demo accounts have no characters");
    }

    void everyDemoCharacterPrintsInFull()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(qint64, id);
        QVERIFY(signIn(email, password));
        const auto sheet = openSheet(id);
        QVERIFY(sheet->character());
        const CharacterDetail character = *sheet->character();
        // The limit of two pages below is only claimed for characters up to level 5; a demo
        // character above it stops here.
        QVERIFY(character.totalLevel <= 5);

        const QString path = m_files->filePath(QStringLiteral("sheet.pdf"));
        CharacterSheetPdf pdf(character);
        QVERIFY2(pdf.write(path), qPrintable(pdf.errorString()));
        // Counts the pages in the written file, so the number the writer reports is checked before
        // it is used for the limit.
        QCOMPARE(pdfreading::pagesOf(path), pdf.pageCount());
        QVERIFY2(pdf.pageCount() <= 2, qPrintable(QString::number(pdf.pageCount())));
        // The comparison with an empty list makes a failure show a text that is missing.
        QCOMPARE(pdfreading::missingFromSheet(character, pdfreading::layoutText(path)), QStringList());
    }

    void exportsTheCachedSheetWithTheServerGone()
    {
        QVERIFY(signIn(e2e::demoEmail, e2e::demoPassword));
        const std::vector<std::int64_t> ids =
            e2e::characterIds(*m_backend, m_scope->authControllerProvider().session()->token.toStdString());
        // Checked first because taking the front of an empty vector is undefined.
        QVERIFY(!ids.empty());
        const qint64 id = ids.front();
        // Opened once online, so that its answer is cached.
        CharacterDetail online;
        {
            const auto sheet = openSheet(id);
            QVERIFY(sheet->character());
            // Copied out, so that it outlives the sheet and can be compared with what is shown
            // offline.
            online = *sheet->character();
        }
        m_backend->stop();
        // Set at once after the stop, so that cleanup restarts the backend even if a check below
        // fails.
        m_stopped = true;

        // Local objects are destroyed in reverse order when the test ends: the navigator before
        // the router it refers to, and both before cleanup releases the scope.
        AppRouter router(*m_scope);
        Navigator navigator([&router](const RouteSettings& settings) { return router.onGenerateRoute(settings); });
        navigator.resize(1280, 720);
        navigator.setHomePage(new QWidget());
        navigator.show();
        runDetached(navigator.pushNamed(QStringLiteral("/characters/sheet/%1").arg(id), QVariant::fromValue(int(id))));
        QTRY_VERIFY(navigator.currentRoute() && qobject_cast<CharacterSheetScreen*>(navigator.currentRoute()->page()));
        auto* screen = qobject_cast<CharacterSheetScreen*>(navigator.currentRoute()->page());
        // The screen exists before its view does; the view is null until there is a character to
        // show.
        QTRY_VERIFY_WITH_TIMEOUT(screen->view() != nullptr, 15000);
        QCOMPARE(screen->view()->character(), online);

        const QString path = m_files->filePath(QStringLiteral("offline.pdf"));
        // Stands in for the file dialog and answers with the fixed path, so the export runs
        // without a user.
        screen->view()->setPdfPathChooser([path](QWidget*, const QString&) { return path; });
        QAction* action = screen->view()->actionsMenu()->findChild<QAction*>(QStringLiteral("exportPdfAction"));
        QVERIFY(action);
        action->trigger();
        // The message is awaited before the file is read, as it tells that the export has ended.
        // It shows the path with the platform's own separators, so the expected text is converted
        // too.
        QTRY_COMPARE(navigator.currentMessage(), QStringLiteral("PDF сохранён: ") + QDir::toNativeSeparators(path));
        QCOMPARE(pdfreading::missingFromSheet(online, pdfreading::layoutText(path)), QStringList());
    }
};

QTEST_MAIN(E2eCharacterPdfTest)
#include "e2e_character_pdf_test.moc"
