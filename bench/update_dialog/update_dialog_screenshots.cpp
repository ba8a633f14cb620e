// Renders the update dialog over a shell page to PNG files for review (it asserts nothing): an optional
// and a forced offer, a download under way, and a failed download.
// Usage: update_dialog_screenshots [output folder]; by default the build folder's "screenshots".

#include "sample_shell.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/logging/app_log_controller.h"
#include "core/update/app_update_service.h"
#include "core/update/update_platform.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/widgets/app_update_dialog.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// Only forced changes the offer itself; downloading and failed begin with the optional offer and
// then start the update.
enum class Shot { optional, forced, downloading, failed };

// The offer is written out here rather than fetched, so the pictures show the same versions and
// notes on each run.
AppUpdateInfo offer(bool forced)
{
    AppUpdateInfo info;
    info.updateAvailable = true;
    info.isForce = forced;
    info.currentVersion = QStringLiteral("0.5.5");
    info.latestVersion = QStringLiteral("0.6.0");
    info.releaseNotes = QStringLiteral("• Лист персонажа работает без сети\n• Мастер создания персонажа\n"
                                       "• Повышение уровня по шагам");
    info.downloadUrl = QStringLiteral("/app/updates/emberhall-0.6.0.zip");
    info.fileName = QStringLiteral("emberhall-0.6.0.zip");
    // 50331648 + 307200 = 50638848 bytes, a little over 48 MiB, so the size is not a round number
    // of megabytes.
    info.fileSize = 48 * 1024 * 1024 + 300 * 1024;
    return info;
}

// Each picture gets its own backend, service and navigator, so a download started for one does not
// carry over to the next. The navigator is declared after the log and the service and is therefore
// destroyed before them, while what its widgets were given still exists.
bool shoot(Shot shot, const QString& path)
{
    FakeBackend backend;
    QTemporaryDir dir;
    // Only this shot registers a reply for the zip, held back for 5000 ms. The grab comes about
    // 350 ms after the start, while the download is still waiting.
    if (shot == Shot::downloading) {
        backend.on("GET", "/app/updates/emberhall-0.6.0.zip",
                   FakeResponse::text("zip", 200).after(std::chrono::milliseconds(5000)));
    }
    auto platform = std::make_shared<SystemUpdatePlatform>();
    AppUpdateService service(QUrl(backend.baseUrl()), platform, QByteArray());
    AppLogController log;
    auto* home = new QWidget();
    auto* shell = new EHShellScaffold(&log, home);
    auto* layout = new QVBoxLayout(home);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    // The route factory yields null for any route: the picture needs only the home page set below
    // and the dialog over it.
    Navigator navigator([](const RouteSettings&) { return std::unique_ptr<Route>(); });
    navigator.resize(1280, 720);
    navigator.setHomePage(home);
    navigator.show();
    uisample::settle(100);
    runDetached(AppUpdateDialog::show(&navigator, offer(shot == Shot::forced), &service));
    uisample::settle(400);
    // The result of show() went to runDetached, so the dialog is looked up among the navigator's
    // children, after 400 ms of event loop in which it can open.
    auto* dialog = navigator.findChild<AppUpdateDialog*>();
    if (dialog && (shot == Shot::downloading || shot == Shot::failed)) {
        runDetached(dialog->startUpdate());
        uisample::settle(shot == Shot::failed ? 800 : 300);
    }
    shell->logOverlay()->finishCrossFade();
    uisample::settle(50);
    const bool saved = navigator.grab().save(path);
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so the variable must be set before
    // that. A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const struct {
        Shot shot;
        const char* name;
    } shots[] = {
        {Shot::optional, "update_dialog_optional_1280x720.png"},
        {Shot::forced, "update_dialog_forced_1280x720.png"},
        {Shot::downloading, "update_dialog_downloading_1280x720.png"},
        {Shot::failed, "update_dialog_failed_1280x720.png"},
    };
    QTextStream out(stdout);
    bool ok = true;
    for (const auto& shot : shots) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(shot.name));
        const bool saved = shoot(shot.shot, path);
        // The shot has already been taken at this point, so one failure does not skip the rest; it
        // only turns the exit code to 1.
        ok = ok && saved;
        out << (saved ? "wrote " : "FAILED ") << path << Qt::endl;
    }
    return ok ? 0 : 1;
}
