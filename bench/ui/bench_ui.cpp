// Times the repaint of a 1280 × 720 shell with sample content and a full log after one log line is
// added: the overlay rebuilds its rows and the whole window is repainted (everything above the
// overlay repaints with it). Prints the median and a few percentiles in milliseconds.
// Usage: bench_ui [rounds] [--breakdown]  (--breakdown also prints paint time per widget class)

#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Adds up the time spent in each widget class's paint events (nested children are not subtracted,
// but the shell's children are siblings, so the figures read as a breakdown of one repaint).
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!timing || event->type() != QEvent::Paint) {
            return QApplication::notify(receiver, event);
        }
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        paintNanos[QString::fromLatin1(receiver->metaObject()->className())] += timer.nsecsElapsed();
        return result;
    }

    bool timing = false;
    QMap<QString, qint64> paintNanos;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TimingApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QStringList args = QCoreApplication::arguments();
    const bool breakdown = args.contains(QStringLiteral("--breakdown"));
    int rounds = 300;
    for (const QString& arg : args.mid(1)) {
        if (arg.toInt() > 0) {
            rounds = std::max(10, arg.toInt());
        }
    }

    AppLogController log;
    uisample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents(&log);
    std::unique_ptr<EHShellScaffold> shell(uisample::buildShell(log, 1280, 720));
    shell->show();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    shell->logOverlay()->finishCrossFade();
    shell->repaint();

    std::vector<double> whole;
    std::vector<double> paintOnly;
    whole.reserve(size_t(rounds));
    paintOnly.reserve(size_t(rounds));
    QElapsedTimer timer;
    app.timing = breakdown;
    for (int i = 0; i < rounds; ++i) {
        // Let the previous cross-fade end so each round starts from a settled overlay.
        shell->logOverlay()->finishCrossFade();
        timer.start();
        log.add(QStringLiteral("http.response 200 /characters/%1 (%2 ms)").arg(i).arg(30 + i % 70),
                i % 2 ? AppLogKind::response : AppLogKind::request);
        QCoreApplication::sendPostedEvents(&log); // the log appends and the overlay rebuilds
        const qint64 rebuilt = timer.nsecsElapsed();
        shell->repaint(); // the window's first frame of the cross-fade
        const qint64 done = timer.nsecsElapsed();
        whole.push_back(double(done) / 1e6);
        paintOnly.push_back(double(done - rebuilt) / 1e6);
    }

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(3);
    out << "bench_ui: 1280x720 shell, full log (" << log.state().size() << " lines), " << rounds << " rounds"
        << Qt::endl;
    out << "add line + repaint window: median " << uisample::percentile(whole, 0.5) << " ms, p90 "
        << uisample::percentile(whole, 0.9) << " ms, max " << uisample::percentile(whole, 1.0) << " ms" << Qt::endl;
    out << "repaint only:              median " << uisample::percentile(paintOnly, 0.5) << " ms, p90 "
        << uisample::percentile(paintOnly, 0.9) << " ms" << Qt::endl;
    if (breakdown) {
        out << "paint time per widget class, mean per round:" << Qt::endl;
        for (auto it = app.paintNanos.cbegin(); it != app.paintNanos.cend(); ++it) {
            out << "  " << it.key() << ": " << double(it.value()) / 1e6 / rounds << " ms" << Qt::endl;
        }
    }
    return 0;
}
