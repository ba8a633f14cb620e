// Renders the login and register screens at 1280 × 720 with a full log, each empty, busy and after
// a refused submit, to PNG files for review (it asserts nothing).
// Usage: auth_screens_screenshots [output folder]; by default the build folder's "screenshots".

#include "auth_screens_sample.h"
#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/api/api_base_url.h"
#include "core/api/api_client.h"
#include "core/logging/app_log_controller.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_text_field.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include <memory>

namespace {

// What happens before the picture: nothing, a submit left without an answer, or a submit that is
// refused.
enum class Shot { empty, busy, error };

// Takes one picture from a fresh backend, folder, scope and screen, so nothing carries over from
// the shot before. The result tells only whether the PNG was saved, not whether the screen reached
// the wanted state.
bool shoot(const std::function<QWidget*(AppScope&)>& build, const QString& prefix, Shot shot, const QString& path)
{
    authsample::Sample sample;
    AppLogController& log = sample.scope->appLogControllerProvider();
    authsample::fillLog(log, AppLogController::capacity);
    // Delivers what is already posted to the log now, before the screen is built on it.
    QCoreApplication::sendPostedEvents(&log);
    // Has to be set before the click below, since the backend looks at the message when the
    // request arrives.
    if (shot == Shot::error) {
        sample.backend.refuseWith(QStringLiteral("Неверный email или пароль."));
    }
    // The builder returns a bare pointer, and this takes ownership. The screen refers to objects
    // in the scope, so it must go before the sample does.
    std::unique_ptr<QWidget> screen(build(*sample.scope));
    screen->resize(1280, 720);
    screen->show();
    uisample::settle(50);
    if (shot != Shot::empty) {
        // Fields are found by object name, for example "login" + "EmailField". One that a screen
        // lacks is skipped, so the same steps serve both forms.
        if (auto* email = screen->findChild<EHTextField*>(prefix + QStringLiteral("EmailField"))) {
            email->setText(QStringLiteral("ada@example.test"));
        }
        if (auto* password = screen->findChild<EHTextField*>(prefix + QStringLiteral("PasswordField"))) {
            password->setText(QStringLiteral("secret"));
        }
        if (auto* name = screen->findChild<EHTextField*>(prefix + QStringLiteral("NameField"))) {
            name->setText(QStringLiteral("Ада"));
        }
        // The button is not optional like the fields: each screen must have one under this name.
        screen->findChild<EHButton*>(prefix + QStringLiteral("SubmitButton"))->click();
        // A refusal needs longer, as the reply has to travel back through the socket and be shown.
        uisample::settle(shot == Shot::error ? 600 : 150);
    }
    QCoreApplication::sendPostedEvents(&log);
    uisample::settle(50);
    // Ends a running fade, so the picture does not catch the overlay halfway.
    screen->findChild<EHShellScaffold*>()->logOverlay()->finishCrossFade();
    const bool saved = screen->grab().save(path);
    // In the busy shot the request is still open, so it is ended while the screen and the scope
    // both exist.
    sample.scope->apiClientProvider().abortAll();
    screen.reset();
    // Lets events left by the abort and the teardown run before the sample is destroyed.
    uisample::settle(20);
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is read when QApplication is constructed, so the default must be set before
    // that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);

    const std::function<QWidget*(AppScope&)> login = [](AppScope& scope) {
        return new LoginScreen(scope.authControllerProvider(), scope.appLogControllerProvider(),
                               ApiBaseUrl::hostText(scope.apiClientProvider().baseUrl()));
    };
    const std::function<QWidget*(AppScope&)> registration = [](AppScope& scope) {
        return new RegisterScreen(scope.authControllerProvider(), scope.appLogControllerProvider());
    };
    // The rows hold addresses of the two builders above, which therefore have to stay alive
    // through the loop.
    const struct {
        const std::function<QWidget*(AppScope&)>* build;
        const char* prefix;
        Shot shot;
        const char* name;
    } shots[] = {
        {&login, "login", Shot::empty, "login_empty_1280x720.png"},
        {&login, "login", Shot::busy, "login_busy_1280x720.png"},
        {&login, "login", Shot::error, "login_error_1280x720.png"},
        {&registration, "register", Shot::empty, "register_empty_1280x720.png"},
        {&registration, "register", Shot::busy, "register_busy_1280x720.png"},
        {&registration, "register", Shot::error, "register_error_1280x720.png"},
    };
    QTextStream out(stdout);
    bool ok = true;
    for (const auto& shot : shots) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(shot.name));
        const bool saved = shoot(*shot.build, QString::fromLatin1(shot.prefix), shot.shot, path);
        // The shot is taken before the results are combined, so one failure does not skip the
        // remaining pictures but still makes the exit code 1.
        ok = ok && saved;
        out << (saved ? "wrote " : "FAILED ") << path << Qt::endl;
    }
    return ok ? 0 : 1;
}
