// Renders the character history screen to PNG files for review (it asserts nothing). The local
// backend runs in-process with the demo accounts; the demo player's fighter rests, is hurt, takes
// up a bow and is hurt again, and one more change waits in the queue. Then the server goes away and
// the screen is read again: the queued change stays, the server part shows the failure.
// Usage: character_history_screenshots [output folder]; by default the build folder's "screenshots".

#include "sample_shell.h"

#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/sync/sync_queue.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/character_history/application/character_history_controller.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace {

// Waits until the history is neither loading nor undoing.
void settleHistory(const CharacterHistoryController& history)
{
    for (int waited = 0; waited < 20000 && history.state().isLoading(); waited += 20) {
        uisample::settle(20);
    }
    uisample::settle(300);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QTextStream out(stdout);

    const auto backend = e2e::startBackend();
    QTemporaryDir files;
    AppScope scope(e2e::appConfig(*backend, files));
    const Result<AuthSession> signedIn =
        testsupport::await(scope.authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
    if (!signedIn.isSuccess()) {
        out << "FAILED to sign in: " << signedIn.message() << Qt::endl;
        return 1;
    }
    std::int64_t fighter = 0;
    const DevReply list = backend->get("/api/characters", signedIn.value().token.toStdString());
    for (const auto& character : list.body["characters"]) {
        if (character["name"] == "Торин Дубощит") {
            fighter = character["id"].get<std::int64_t>();
        }
    }
    if (fighter == 0) {
        out << "FAILED: the fighter of the demo player is missing" << Qt::endl;
        return 1;
    }

    const std::shared_ptr<CharacterSheetController> sheet = scope.characterSheetProvider(fighter);
    for (int waited = 0; waited < 20000 && sheet->character() == nullptr; waited += 20) {
        uisample::settle(20);
    }
    if (sheet->character() == nullptr) {
        out << "FAILED: the fighter's sheet did not load" << Qt::endl;
        return 1;
    }
    const qint64 full = sheet->character()->hitPoints;
    testsupport::await(sheet->rest(QStringLiteral("long")));
    testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(full - 6)));
    testsupport::await(sheet->toggleEquipment(10, QStringLiteral("base")));
    testsupport::await(sheet->updateGameplay(QStringLiteral("temp_hp"), Json(5)));
    testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(full - 11)));
    // One more change that has not been sent yet.
    const Json saves{{"field", "death_saves"}, {"value", {{"successes", 1}, {"failures", 0}}}};
    testsupport::await(scope.syncQueueProvider().enqueue(saves, sheet->character()->version, fighter,
                                                         SyncCommandType::updateGameplay));

    AppRouter router(scope);
    Navigator navigator([&router](const RouteSettings& settings) { return router.onGenerateRoute(settings); });
    navigator.resize(1280, 720);
    navigator.setHomePage(new QWidget());
    navigator.show();
    const std::shared_ptr<CharacterHistoryController> history = scope.characterHistoryProvider(fighter);
    runDetached(navigator.pushNamed(AppRoutes::characterHistory, QVariant(qint64(fighter))));
    settleHistory(*history);

    bool ok = history->state().hasData();
    const auto shoot = [&](const QString& name) {
        const QString path = QDir(folder).filePath(QStringLiteral("character_history_%1_1280x720.png").arg(name));
        const bool saved = navigator.grab().save(path);
        ok = ok && saved;
        out << (saved ? "wrote " : "FAILED ") << path << Qt::endl;
    };
    shoot(QStringLiteral("1_entries"));

    backend->stop();
    runDetached(history->load());
    settleHistory(*history);
    ok = ok && history->state().hasError();
    shoot(QStringLiteral("2_offline"));
    return ok ? 0 : 1;
}
