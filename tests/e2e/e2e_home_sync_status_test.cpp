/*
 * Drives the characters screen, its sync badge and the queue sheet through simulated clicks and
 * lifecycle changes, then checks the badge text, the local command table and the server's
 * character. init stacks the parts in the order they depend on each other: server, directory,
 * scope, router, navigator, and cleanup starts from the navigator. Both tests queue a command with
 * the character version they know and flush the queue, once against a version that has moved on
 * and once against a stopped server. The server's version number then tells how many changes were
 * really applied.
 */
#include "app/app_router.h"
#include "app/app_routes.h"
#include "app/app_scope.h"
#include "app/navigation/confirm_dialog.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/logging/app_navigator_observer.h"
#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/sync/sync_queue.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_sync_status.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_link.h"
#include "shared/widgets/sync_queue_sheet.h"
#include "support/await_task.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// The home screen's sync badge and queue sheet against the real local backend, driven as a user
// would: signed in as the demo player on the characters screen, a command made on a version that
// another device changed meanwhile comes back as a conflict and is re-applied from the sheet, and a
// command queued while the server is down goes out once the window comes back to the foreground.
class E2eHomeSyncStatusTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;
    std::string m_token;
    // The first character the server lists for the account. Both tests change this one.
    std::int64_t m_characterId = 0;

    SyncQueue& queue() { return m_scope->syncQueueProvider(); }
    Json serverCharacter() const { return m_backend->character(m_characterId, m_token); }
    // Gives -1 when the character has no version field.
    qint64 serverVersion() const { return serverCharacter().value("version", qint64(-1)); }

    QList<PendingSyncCommand> rows()
    {
        using Commands = PendingSyncCommandsTable;
        // Oldest first. The insertion order settles the sequence of commands that share the same
        // insertion time.
        return testsupport::await(m_scope->appDatabaseProvider().select<Commands>(
            {}, {Commands::insertedAt.ascending(), Commands::insertionOrder.ascending()}));
    }

    // What the sheet controller does for a gameplay change: queue it with the version it knows.
    SyncCommand setField(const char* field, int value, qint64 knownVersion)
    {
        // Only puts the command in the queue. The tests call flushPending() themselves, so they
        // decide when the first attempt happens.
        return testsupport::await(queue().enqueue(Json{{"field", field}, {"value", value}}, knownVersion, m_characterId,
                                                  SyncCommandType::updateGameplay));
    }

    CharactersListScreen* screen() const
    {
        // Null while there is no route or while its page is another kind of screen, which lets
        // init poll this until the characters screen is up.
        Route* route = m_navigator->currentRoute();
        return route ? qobject_cast<CharactersListScreen*>(route->page()) : nullptr;
    }

    EHSyncStatus* syncStatus() const { return m_navigator->findChild<EHSyncStatus*>(QStringLiteral("syncStatus")); }
    QString badgeText() const { return syncStatus()->badge()->value(); }

    // Taps the badge and returns the sheet it opened.
    SyncQueueSheet* openSheet()
    {
        QTest::mouseClick(syncStatus(), Qt::LeftButton);
        SyncQueueSheet* sheet = nullptr;
        // The lambda stores what it finds in sheet on each poll. After 5 seconds without a sheet
        // the caller gets null and has to check for it.
        if (!QTest::qWaitFor([&] { return (sheet = m_navigator->findChild<SyncQueueSheet*>()) != nullptr; }, 5000)) {
            return nullptr;
        }
        return sheet;
    }

    // Brings the window back to the foreground as the windowing system reports it.
    void leaveAndComeBack()
    {
        // Inactive comes first so that Active is a real change of state. Calling the handler
        // directly avoids depending on how the desktop hands out window focus.
        m_navigator->lifecycle().handleStateChange(Qt::ApplicationInactive);
        m_navigator->lifecycle().handleStateChange(Qt::ApplicationActive);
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
        const auto characters = e2e::characterIds(*m_backend, m_token);
        QVERIFY(!characters.empty());
        m_characterId = characters.front();

        m_router = std::make_unique<AppRouter>(*m_scope);
        // The lambda holds a plain pointer to the router, so the router has to outlive the
        // navigator.
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        m_navigator->addObserver(&m_scope->appNavigatorObserverProvider());
        m_navigator->lifecycle().handleStateChange(Qt::ApplicationActive);
        m_navigator->resize(1280, 720);
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        // The push is not awaited here. The screen is polled for instead, while the task runs on
        // its own.
        runDetached(m_navigator->pushNamed(AppRoutes::characters));
        QTRY_VERIFY(screen() != nullptr);
        // The first show pushed the (empty) queue and loaded the roster.
        QTRY_VERIFY_WITH_TIMEOUT(screen()->cardFor(m_characterId) != nullptr, 20000);
        // Both tests start from this text, so a different badge later comes from what the test
        // did.
        QTRY_COMPARE(badgeText(), QStringLiteral("Синхронизировано"));
    }

    void cleanup()
    {
        // The reverse of the order in init. The directory is left in place until the next init
        // replaces it, and by then the scope that used it is gone.
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
    }

    void conflictIsShownAndReappliedFromTheSheet()
    {
        // The base for the version checks. If it is 5, the other device's change makes it 6 and
        // the re-applied command makes it 7.
        const qint64 version = serverVersion();
        // Another device changes the character first.
        const std::string otherId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // Sent straight to the server with the same account's token, past the local queue, so the
        // app does not learn of the new version from it.
        const DevReply other =
            m_backend->post("/api/sync/push",
                            devPushBody(Json::array({devCommand(otherId, m_characterId, version, "update_gameplay",
                                                                {{"field", "temp_hp"}, {"value", 2}})})),
                            m_token);
        QCOMPARE(other.status, 200);

        // This device still holds the older version.
        const SyncCommand stale = setField("temp_hp", 6, version);
        testsupport::await(queue().flushPending());
        QTRY_COMPARE(badgeText(), QStringLiteral("Требует внимания: 1"));
        QCOMPARE(syncStatus()->badge()->valueColor(), AppTheme::dark().palette.error);
        // Still the other device's value: the conflicting 6 has not overwritten it.
        QCOMPARE(serverCharacter()["temp_hp"].get<int>(), 2);

        SyncQueueSheet* sheet = openSheet();
        QVERIFY(sheet);
        QWidget* row = nullptr;
        // The row's object name ends with the command id, so this finds the row of this very
        // command.
        QTRY_VERIFY((row = sheet->findChild<QWidget*>(QStringLiteral("queueRow_") + stale.commandId())) != nullptr);
        QVERIFY(row->findChild<EHText*>(QStringLiteral("queueRowDetail"))
                    ->text()
                    .contains(QStringLiteral(" · сервер v%1").arg(version + 1)));
        // Nothing left to push but the conflict: the retry button has nothing to send.
        QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("syncQueueRetry"))->isEnabled());

        QString asked;
        // Installed before the click that opens the dialog, so the answer is ready when it
        // appears. Other surfaces are left alone, and asked stays empty if no confirmation is
        // shown, which fails the check below.
        m_navigator->setModalResponder([&asked](QWidget* surface) {
            if (auto* dialog = qobject_cast<ConfirmDialog*>(surface)) {
                asked = dialog->findChild<QLabel*>(QStringLiteral("confirmDialogTitle"))->text();
                QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            }
        });
        QTest::mouseClick(row->findChild<QWidget*>(QStringLiteral("queueRowRebase")), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(badgeText(), QStringLiteral("Синхронизировано"), 20000);
        QCOMPARE(asked, QStringLiteral("Применить локальные изменения?"));
        QTRY_COMPARE(sheet->findChild<EHText*>(QStringLiteral("syncQueueMessage"))->text(),
                     QStringLiteral("Очередь пуста."));
        // The conflicting entry has to leave the table as well, not just disappear from the sheet.
        QVERIFY(rows().isEmpty());
        const Json character = serverCharacter();
        QCOMPARE(character["temp_hp"].get<int>(), 6);
        // One step for the other device and one for the re-applied command, so it was applied
        // exactly once.
        QCOMPARE(character["version"].get<qint64>(), version + 2);
    }

    void commandQueuedOfflineGoesOutWhenTheWindowComesBack()
    {
        // Version and port are both read while the server still runs. The port is needed to bring
        // it back where the scope, configured in init, expects it.
        const qint64 version = serverVersion();
        const int port = m_backend->port();
        m_backend->stop();

        setField("temp_hp", 4, version);
        // This attempt cannot reach the server. The command has to stay in the table with the
        // attempt counted, as the checks below show.
        testsupport::await(queue().flushPending());
        QTRY_COMPARE(badgeText(), QStringLiteral("Оффлайн · в очереди: 1"));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().front().attemptCount, qint64(1));
        // The roster stays on screen from what the program last saw.
        QVERIFY(screen()->cardFor(m_characterId) != nullptr);

        SyncQueueSheet* sheet = openSheet();
        QVERIFY(sheet);
        // Unlike a conflict, a waiting command can be sent again as it is, so the button is
        // enabled here.
        QTRY_VERIFY(sheet->findChild<QWidget*>(QStringLiteral("syncQueueRetry"))->isEnabled());
        QCOMPARE(sheet->findChild<EHText*>(QStringLiteral("queueRowDetail"))->text(),
                 QStringLiteral("Ожидает отправки · попыток: 1"));
        // Closed without pressing retry, so that the return to the foreground is what sends the
        // command.
        QVERIFY(m_navigator->closeModalOf(sheet));

        try {
            e2e::restartOnSamePort(*m_backend, port);
        } catch (const std::exception& error) {
            // Another process may have taken the port while it was free. That says nothing about
            // the app, so the test is skipped, not failed.
            QSKIP(qPrintable(QStringLiteral("the port was taken meanwhile: ") + QString::fromUtf8(error.what())));
        }
        // The test does not flush the queue after the restart; this lifecycle change is its only
        // prompt to send.
        leaveAndComeBack();
        QTRY_COMPARE_WITH_TIMEOUT(badgeText(), QStringLiteral("Синхронизировано"), 20000);
        QVERIFY(rows().isEmpty());
        const Json character = serverCharacter();
        QCOMPARE(character["temp_hp"].get<int>(), 4);
        // Nobody else changed the character, so one step up means the queued command was applied
        // once.
        QCOMPARE(character["version"].get<qint64>(), version + 1);
    }
};

// The tests show real widgets, so they need the QApplication that this macro creates.
QTEST_MAIN(E2eHomeSyncStatusTest)
#include "e2e_home_sync_status_test.moc"
