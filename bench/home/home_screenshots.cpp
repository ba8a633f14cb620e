// Renders the home of a signed-in user for review (it asserts nothing): the roster in the wide
// (1280 × 720) and the narrow (520 × 820) card layout, the sync queue sheet holding a rejected, a
// conflicting and a pending command, and the notification inbox at its top and scrolled to its
// "Показать ещё" row. The screens run on the real navigator and router against sample data served
// over HTTP. Usage: home_screenshots [output folder]; by default the build folder's "screenshots".

#include "home_sample.h"
#include "sample_shell.h"

#include "app/app_router.h"
#include "app/app_routes.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/logging/app_navigator_observer.h"
#include "core/sync/sync_queue.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_lazy_list.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_sync_status.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>

#include <atomic>
#include <memory>

namespace {

// The program's window for one sample: navigator and router over the sample's composition root.
struct Window {
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<Navigator> navigator;

    Window(homesample::Sample& sample, int width, int height, const QString& route)
        : router(std::make_unique<AppRouter>(*sample.scope))
        , navigator(std::make_unique<Navigator>(
              [r = router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); }))
    {
        navigator->addObserver(&sample.scope->appNavigatorObserverProvider());
        navigator->resize(width, height);
        navigator->setHomePage(new QWidget());
        navigator->show();
        runDetached(navigator->pushNamed(route));
        uisample::settle(900);
    }

    ~Window()
    {
        navigator.reset();
        router.reset();
    }

    bool save(const QString& path) const
    {
        for (EHShellScaffold* shell : navigator->findChildren<EHShellScaffold*>()) {
            shell->logOverlay()->finishCrossFade();
        }
        uisample::settle(50);
        return navigator->grab().save(path);
    }
};

// Answers the first push with one command refused and one in conflict, and every later push with
// an outage, so that the queue holds one command of each kind.
void scriptPushes(homesample::Sample& sample)
{
    auto pushes = std::make_shared<std::atomic<int>>(0);
    sample.backend.on(QStringLiteral("POST"), QStringLiteral("/sync/push"), [pushes](const RecordedRequest& request) {
        if (pushes->fetch_add(1) > 0 || !request.json) {
            return FakeResponse::json(Json{{"message", "Service Unavailable"}}, 503);
        }
        Json answer{{"accepted", Json::array()}, {"rejected", Json::array()}, {"conflicts", Json::array()}};
        for (const Json& command : (*request.json)["commands"]) {
            const std::string id = command.value("command_id", std::string());
            if (command.value("target_id", 0) == 1) {
                answer["rejected"].push_back(Json{
                    {"command_id", id}, {"reason", "invalid_payload"}, {"message", "Нет свободных ячеек 3 уровня."}});
            } else {
                answer["conflicts"].push_back(Json{{"command_id", id},
                                                   {"reason", "version_conflict"},
                                                   {"server_version", 12},
                                                   {"message", "Персонаж изменён на другом устройстве."}});
            }
        }
        return FakeResponse::json(answer);
    });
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
    bool ok = true;
    const auto report = [&](const QString& name, bool saved) {
        const QString path = QDir(folder).filePath(name);
        ok = ok && saved;
        out << (saved ? "wrote " : "FAILED ") << path << Qt::endl;
    };
    const auto path = [&](const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); };

    {
        homesample::Sample sample(40, 12);
        Window wide(sample, 1280, 720, AppRoutes::characters);
        report(QStringLiteral("home_wide_1280x720.png"), wide.save(path("home_wide_1280x720.png")));
    }
    {
        homesample::Sample sample(40, 12);
        Window narrow(sample, 520, 820, AppRoutes::characters);
        report(QStringLiteral("home_narrow_520x820.png"), narrow.save(path("home_narrow_520x820.png")));
    }
    {
        homesample::Sample sample(6, 0);
        scriptPushes(sample);
        SyncQueue& queue = sample.scope->syncQueueProvider();
        const Json slots{{"field", "spell_slots_used"}, {"value", Json{{"3", 1}}}};
        testsupport::await(queue.enqueue(slots, 4, 1, SyncCommandType::updateGameplay));
        testsupport::await(queue.enqueue(Json{{"amount", 7}}, 11, 2, SyncCommandType::applyDamage));
        testsupport::await(queue.flushPending());
        testsupport::await(queue.enqueue(Json{{"type", "short"}}, 3, 3, SyncCommandType::rest));
        testsupport::await(queue.flushPending());
        Window home(sample, 1280, 720, AppRoutes::characters);
        auto* status = home.navigator->findChild<EHSyncStatus*>(QStringLiteral("syncStatus"));
        QTest::mouseClick(status, Qt::LeftButton);
        uisample::settle(700);
        report(QStringLiteral("sync_queue_sheet_1280x720.png"), home.save(path("sync_queue_sheet_1280x720.png")));
    }
    {
        homesample::Sample sample(3, 45);
        Window inbox(sample, 1280, 720, AppRoutes::notifications);
        report(QStringLiteral("inbox_1280x720.png"), inbox.save(path("inbox_1280x720.png")));
        if (auto* list = inbox.navigator->findChild<EHLazyList*>(QStringLiteral("inboxCards"))) {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            uisample::settle(100);
        }
        report(QStringLiteral("inbox_end_1280x720.png"), inbox.save(path("inbox_end_1280x720.png")));
    }
    return ok ? 0 : 1;
}
