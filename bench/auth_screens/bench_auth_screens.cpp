// Times the repaint of the 1280 × 720 login screen with a full log after one log line is added: the
// overlay rebuilds its rows and the whole window is repainted. Prints the median and percentiles in
// milliseconds. Usage: bench_auth_screens [rounds]

#include "auth_screens_sample.h"
#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/api/api_base_url.h"
#include "core/api/api_client.h"
#include "core/logging/app_log_controller.h"
#include "features/auth/presentation/login_screen.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

// Each round adds one line to a log that was filled beforehand and paints the window
// synchronously, so a sample covers the whole path from the new line to the finished paint.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    // Text that is not a number converts to 0 and so gives 10 rounds, as does any smaller number.
    // Without an argument there are 300.
    const int rounds = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 300;

    authsample::Sample sample;
    AppLogController& log = sample.scope->appLogControllerProvider();
    authsample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents(&log);
    auto screen =
        std::make_unique<LoginScreen>(sample.scope->authControllerProvider(), sample.scope->appLogControllerProvider(),
                                      ApiBaseUrl::hostText(sample.scope->apiClientProvider().baseUrl()));
    screen->resize(1280, 720);
    screen->show();
    // Lets the work queued by showing the window finish before anything is timed.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    TerminalLogOverlay* overlay = screen->findChild<EHShellScaffold*>()->logOverlay();
    overlay->finishCrossFade();
    // One paint outside the timing, so the costs of a first paint do not land in round 0.
    screen->repaint();

    std::vector<double> whole;
    whole.reserve(size_t(rounds));
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        // Done before the timer starts, so a fade left by the round before is not charged to this
        // one.
        overlay->finishCrossFade();
        timer.start();
        // The printed duration runs from 30 to 99 ms and starts again at i = 70, so neighbouring
        // lines differ. Even rounds add a request and odd ones a response.
        log.add(QStringLiteral("http.response 200 /auth/me (%1 ms)").arg(30 + i % 70),
                i % 2 ? AppLogKind::response : AppLogKind::request);
        // Events posted to the log would otherwise wait for the event loop, which does not run
        // inside this loop.
        QCoreApplication::sendPostedEvents(&log);
        // Paints before returning, whereas update() would only schedule the paint and leave it out
        // of the time.
        screen->repaint();
        whole.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(3);
    out << "bench_auth_screens: 1280x720 login screen, full log (" << log.state().size() << " lines), " << rounds
        << " rounds" << Qt::endl;
    out << "add line + repaint window: median " << uisample::percentile(whole, 0.5) << " ms, p90 "
        << uisample::percentile(whole, 0.9) << " ms, max " << uisample::percentile(whole, 1.0) << " ms" << Qt::endl;
    return 0;
}
