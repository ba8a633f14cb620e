// Start-up bench: how long a fresh process takes from its launch to the first painted frame of the
// login screen, and its peak memory by then, against a bare Qt window of 1280 × 720 started the
// same way. Runs are paired (bare, then program, order alternating) so that a busy machine weighs
// on both alike. Prints each pair and the medians and ratios.
//
// Usage: bench_startup [pairs]           runs the pairs (default 10) and prints the comparison
//        bench_startup --child bare|app <launch time in ns>   one measured start (used by the above)

#include "app/app_config.h"
#include "app/app_scope.h"
#include "app/theme/app_theme.h"
#include "core/push/push_messaging_client.h"
#include "features/auth/presentation/login_screen.h"
#include "host/host_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reports once, after the first paint of a widget that `isTarget` accepts: the report is posted, so
// it runs when the whole window's frame has been painted and handed to the window system.
class FirstFrameApplication : public QApplication {
public:
    FirstFrameApplication(int& argc, char** argv, qint64 launchedNs)
        : QApplication(argc, argv)
        , m_launched(launchedNs)
    {
    }

    std::function<bool(QObject*)> isTarget;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool result = QApplication::notify(receiver, event);
        if (!m_seen && event->type() == QEvent::Paint && isTarget && isTarget(receiver)) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] {
                const double ms = double(nowNs() - m_launched) / 1e6;
                std::printf("first_frame_ms %.3f peak_kb %ld\n", ms, peakKb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return result;
    }

private:
    qint64 m_launched;
    bool m_seen = false;
};

QCoro::Task<> initialisePush(PushMessagingClient* client, bool* done, QEventLoop* loop)
{
    try {
        co_await client->initializeApp();
    } catch (...) {
    }
    *done = true;
    loop->quit();
}

int runBare(int argc, char** argv, qint64 launched)
{
    FirstFrameApplication app(argc, argv, launched);
    QWidget window;
    app.isTarget = [&window](QObject* o) { return o == &window; };
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}

// The program's own start, as its entry does it: theme, push client, composition root, host window
// with the root screen, which shows the login screen once it finds no stored session.
int runApp(int argc, char** argv, qint64 launched)
{
    FirstFrameApplication app(argc, argv, launched);
    AppTheme::dark().applyTo(app);
    PushMessagingClient push;
    {
        bool done = false;
        QEventLoop loop;
        [[maybe_unused]] QCoro::Task<> init = initialisePush(&push, &done, &loop);
        if (!done) {
            loop.exec();
        }
    }
    QTemporaryDir dir;
    // A port nobody listens on: the login screen asks nothing of the backend before a sign-in.
    AppScope scope(AppConfig::inFolder(QStringLiteral("http://127.0.0.1:9/api"), dir.path()));
    int code = 0;
    {
        HostWindow window(scope);
        app.isTarget = [](QObject* o) {
            for (auto* w = qobject_cast<QWidget*>(o); w; w = w->parentWidget()) {
                if (qobject_cast<LoginScreen*>(w)) {
                    return true;
                }
            }
            return false;
        };
        window.show();
        code = QApplication::exec();
    }
    scope.dispose();
    return code;
}

struct Sample {
    double ms = 0;
    long kb = 0;
};

bool measure(const QString& program, const QString& mode, Sample* sample)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 launched = nowNs();
    child.start(program, {QStringLiteral("--child"), mode, QString::number(launched)});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        return false;
    }
    const QStringList words = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(u' ');
    if (words.size() < 4) {
        return false;
    }
    sample->ms = words.at(1).toDouble();
    sample->kb = words.at(3).toLong();
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

int runPairs(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString self = QCoreApplication::applicationFilePath();
    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);
    out << "bench_startup: launch to first painted frame, 1280x720, platform "
        << qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)")) << ", " << pairs << " pairs"
        << Qt::endl;
    std::vector<double> bareMs, appMs, bareKb, appKb, ratios;
    for (int i = 0; i < pairs; ++i) {
        Sample bare, program;
        // Alternate which goes first, so a warming disk cache or a load burst favours neither.
        const bool bareFirst = i % 2 == 0;
        bool ok =
            bareFirst ? measure(self, QStringLiteral("bare"), &bare) : measure(self, QStringLiteral("app"), &program);
        ok = ok && (bareFirst ? measure(self, QStringLiteral("app"), &program)
                              : measure(self, QStringLiteral("bare"), &bare));
        if (!ok) {
            out << "pair " << i << ": a child failed" << Qt::endl;
            return 1;
        }
        out << "pair " << i << ": bare " << bare.ms << " ms " << bare.kb / 1024.0 << " MiB, login " << program.ms
            << " ms " << program.kb / 1024.0 << " MiB" << Qt::endl;
        bareMs.push_back(bare.ms);
        appMs.push_back(program.ms);
        bareKb.push_back(double(bare.kb));
        appKb.push_back(double(program.kb));
        ratios.push_back(program.ms / bare.ms);
    }
    out << "median bare window:   " << median(bareMs) << " ms, peak " << median(bareKb) / 1024.0 << " MiB" << Qt::endl;
    out << "median login screen:  " << median(appMs) << " ms, peak " << median(appKb) / 1024.0 << " MiB" << Qt::endl;
    out.setRealNumberPrecision(2);
    out << "time ratio: median of pairs " << median(ratios) << "x, of medians " << median(appMs) / median(bareMs)
        << "x (target at most 2x)" << Qt::endl;
    out << "peak memory ratio: " << median(appKb) / median(bareKb) << "x (target at most 2x)" << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        const qint64 launched = QByteArray(argv[3]).toLongLong();
        int childArgc = 1;
        return qstrcmp(argv[2], "bare") == 0 ? runBare(childArgc, argv, launched) : runApp(childArgc, argv, launched);
    }
    return runPairs(argc, argv);
}
