// Renders the shell with sample content to PNG files for review (it asserts nothing).
// Usage: ui_screenshots [output folder]; by default the build folder's "screenshots".

#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <memory>

namespace {

bool shoot(EHShellScaffold* built, const QString& path)
{
    std::unique_ptr<EHShellScaffold> shell(built);
    shell->show();
    uisample::settle(50);
    shell->logOverlay()->finishCrossFade();
    return shell->grab().save(path);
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

    AppLogController log;
    uisample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents(&log);

    QTextStream out(stdout);
    bool ok = true;
    const struct {
        EHShellScaffold* shell;
        const char* name;
    } shots[] = {
        {uisample::buildShell(log, 1280, 720), "shell_1280x720.png"},
        {uisample::buildShell(log, 900, 640), "shell_900x640.png"},
        // 440 wide less 2 × 20 of margin: a 400-unit card, narrower than 420, badge under the header.
        {uisample::buildCardShell(log, 440, 300), "card_400_narrow.png"},
        {uisample::buildCardShell(log, 560, 300), "card_520_wide.png"},
        {uisample::buildCardGridShell(log, 1280, 720, 12), "cards_12_1280x720.png"},
    };
    for (const auto& shot : shots) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(shot.name));
        const bool saved = shoot(shot.shell, path);
        ok = ok && saved;
        out << (saved ? "wrote " : "FAILED ") << path << Qt::endl;
    }
    return ok ? 0 : 1;
}
