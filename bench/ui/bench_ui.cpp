// Times the painting of the shell (1280 × 720, full log) in the situations that matter:
//   frame  - one log line added, then the window's first frame repainted (the historical figure);
//   fade   - one log line over its whole cross-fade: the median frame and the total UI-thread time
//            per line, on the sample screen and on pages of 3 and 12 titled cards;
//   resize - the first frame after a resize from 1280 × 720 to 2560 × 1440;
//   bare-resize - the same for a window with nothing but a fill, for comparison (run it alone);
//   list   - a list of 1,000 cards: building it up to its first frame, and a 40-unit scroll step.
// Usage: bench_ui [frame|fade|resize|bare-resize|list ...] [rounds] [--breakdown]
//        (no section names: all but bare-resize; --breakdown adds paint time per widget class to "frame",
//        "fade" and the first resize)

#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_lazy_list.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QPainter>
#include <QScrollBar>
#include <QTextStream>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The UI thread's own processor time: unlike the wall clock it does not count the time the thread
// waited for a processor, so figures stay comparable on a busy machine.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Pages the process touched for the first time (minor faults), all threads: on a virtual machine
// each costs microseconds, so a frame that needs new memory pays for it.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Adds up the time spent in each widget class's paint events, the UI thread's busy time (outermost
// event deliveries) and the duration of each window frame (an update request of a top-level).
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool outermost = m_depth == 0;
        const bool paint = timing && event->type() == QEvent::Paint;
        const bool frame = event->type() == QEvent::UpdateRequest && receiver->isWidgetType() &&
                           static_cast<QWidget*>(receiver)->isWindow();
        if (!outermost && !paint && !frame) {
            return QApplication::notify(receiver, event);
        }
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        const long faultsStart = paint ? minorFaults() : 0;
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 ns = timer.nsecsElapsed();
        const qint64 cpu = threadCpuNs() - cpuStart;
        if (paint) {
            // Processor time: on a shared machine the wall clock mostly measures the wait for a core.
            const QString name = QString::fromLatin1(receiver->metaObject()->className());
            paintNanos[name] += cpu;
            paintWallNanos[name] += ns;
            paintFaults[name] += minorFaults() - faultsStart;
        }
        if (outermost) {
            busyNanos += ns;
            busyCpuNanos += cpu;
        }
        if (frame) {
            frameNanos.push_back(ns);
            frameCpuNanos.push_back(cpu);
        }
        return result;
    }

    bool timing = false;
    QMap<QString, qint64> paintNanos;
    QMap<QString, long> paintFaults;
    // Wall clock per widget class: where it exceeds the processor time, the paint waited (for Qt's
    // raster threads, or for pages they touched first).
    QMap<QString, qint64> paintWallNanos;
    qint64 busyNanos = 0;
    qint64 busyCpuNanos = 0;
    std::vector<qint64> frameNanos;
    std::vector<qint64> frameCpuNanos;

private:
    int m_depth = 0;
};

TimingApplication* timingApp()
{
    return static_cast<TimingApplication*>(QCoreApplication::instance());
}

QTextStream& out()
{
    static QTextStream stream(stdout);
    stream.setRealNumberNotation(QTextStream::FixedNotation);
    stream.setRealNumberPrecision(3);
    return stream;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

void settleShell(EHShellScaffold* shell)
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    uisample::settle(30);
    shell->logOverlay()->finishCrossFade();
    shell->repaint();
}

void frameSection(AppLogController& log, int rounds, bool breakdown)
{
    std::unique_ptr<EHShellScaffold> shell(uisample::buildShell(log, 1280, 720));
    shell->show();
    settleShell(shell.get());

    std::vector<double> whole;
    std::vector<double> paintOnly;
    QElapsedTimer timer;
    timingApp()->timing = breakdown;
    timingApp()->paintNanos.clear();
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
        whole.push_back(ms(done));
        paintOnly.push_back(ms(done - rebuilt));
    }
    timingApp()->timing = false;
    out() << "frame: sample screen, " << rounds << " rounds" << Qt::endl;
    out() << "  add line + repaint window: median " << uisample::percentile(whole, 0.5) << " ms, p90 "
          << uisample::percentile(whole, 0.9) << " ms, max " << uisample::percentile(whole, 1.0) << " ms" << Qt::endl;
    out() << "  repaint only:              median " << uisample::percentile(paintOnly, 0.5) << " ms, p90 "
          << uisample::percentile(paintOnly, 0.9) << " ms" << Qt::endl;
    if (breakdown) {
        out() << "  paint time (UI thread CPU) per widget class, mean per round:" << Qt::endl;
        const auto& nanos = timingApp()->paintNanos;
        for (auto it = nanos.cbegin(); it != nanos.cend(); ++it) {
            out() << "    " << it.key() << ": " << ms(it.value()) / rounds << " ms" << Qt::endl;
        }
    }
}

struct FadeFigures {
    double medianFrame = 0;
    double medianPerLine = 0;
    double framesPerLine = 0;
    double medianFrameCpu = 0;
    double medianPerLineCpu = 0;
};

// What the lines of one screen cost, gathered over one or more runs.
struct FadeSamples {
    std::vector<double> frames;
    std::vector<double> perLine;
    std::vector<double> framesCpu;
    std::vector<double> perLineCpu;
    size_t frameCount = 0;
    QMap<QString, qint64> paintNanos;

    [[nodiscard]] FadeFigures figures() const
    {
        return {uisample::percentile(frames, 0.5), uisample::percentile(perLine, 0.5),
                double(frameCount) / double(perLine.size()), uisample::percentile(framesCpu, 0.5),
                uisample::percentile(perLineCpu, 0.5)};
    }
};

// One log line at a time, each followed by its whole cross-fade run by the event loop as the
// program runs it; the UI thread's busy time is summed from the line's arrival to the fade's end.
void fadeRun(AppLogController& log, EHShellScaffold* shell, int rounds, bool breakdown, FadeSamples& samples)
{
    shell->show();
    settleShell(shell);
    TimingApplication* app = timingApp();
    app->timing = breakdown;
    app->paintNanos.clear();
    for (int i = 0; i < rounds; ++i) {
        uisample::settle(20);
        app->busyNanos = 0;
        app->busyCpuNanos = 0;
        app->frameNanos.clear();
        app->frameCpuNanos.clear();
        log.add(QStringLiteral("http.response 200 /characters/%1 (%2 ms)").arg(i).arg(30 + i % 70),
                i % 2 ? AppLogKind::response : AppLogKind::request);
        QElapsedTimer waited;
        waited.start();
        // The fade is 180 ms; its last frame follows the animation's end.
        while (waited.elapsed() < 260) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        samples.perLine.push_back(ms(app->busyNanos));
        samples.perLineCpu.push_back(ms(app->busyCpuNanos));
        samples.frameCount += app->frameNanos.size();
        for (qint64 f : app->frameNanos) {
            samples.frames.push_back(ms(f));
        }
        for (qint64 f : app->frameCpuNanos) {
            samples.framesCpu.push_back(ms(f));
        }
    }
    shell->hide();
    app->timing = false;
    for (auto it = app->paintNanos.cbegin(); it != app->paintNanos.cend(); ++it) {
        samples.paintNanos[it.key()] += it.value();
    }
}

void printFade(const char* name, const FadeSamples& samples, bool breakdown)
{
    if (breakdown) {
        out() << "  paint time (UI thread CPU) per widget class, mean per line:" << Qt::endl;
        for (auto it = samples.paintNanos.cbegin(); it != samples.paintNanos.cend(); ++it) {
            out() << "    " << it.key() << ": " << ms(it.value()) / double(samples.perLine.size()) << " ms" << Qt::endl;
        }
    }
    const FadeFigures f = samples.figures();
    out() << "  " << name << ": median frame " << f.medianFrame << " ms, UI time per line " << f.medianPerLine
          << " ms (median), " << f.framesPerLine << " frames per line; UI thread CPU: frame " << f.medianFrameCpu
          << " ms, per line " << f.medianPerLineCpu << " ms" << Qt::endl;
}

void fadeSection(AppLogController& log, int rounds, bool breakdown)
{
    out() << "fade: one log line over its whole cross-fade, " << rounds << " lines each" << Qt::endl;
    {
        std::unique_ptr<EHShellScaffold> shell(uisample::buildShell(log, 1280, 720));
        FadeSamples samples;
        fadeRun(log, shell.get(), rounds, breakdown, samples);
        printFade("sample screen (3 glass cards)", samples, breakdown);
    }
    // The two screens take turns, a few lines each, so that a machine whose speed drifts over the
    // run (a shared virtual machine) weighs on both alike.
    std::unique_ptr<EHShellScaffold> threeShell(uisample::buildCardGridShell(log, 1280, 720, 3));
    std::unique_ptr<EHShellScaffold> twelveShell(uisample::buildCardGridShell(log, 1280, 720, 12));
    FadeSamples three;
    FadeSamples twelve;
    constexpr int turns = 5;
    for (int turn = 0; turn < turns; ++turn) {
        const int lines = rounds / turns + (turn < rounds % turns ? 1 : 0);
        fadeRun(log, threeShell.get(), lines, breakdown, three);
        fadeRun(log, twelveShell.get(), lines, breakdown, twelve);
    }
    printFade("3 titled cards               ", three, breakdown);
    printFade("12 titled cards              ", twelve, breakdown);
    const FadeFigures a = three.figures();
    const FadeFigures b = twelve.figures();
    out() << "  12 cards / 3 cards: frame " << b.medianFrame / a.medianFrame << "x, per line "
          << b.medianPerLine / a.medianPerLine << "x; CPU: frame " << b.medianFrameCpu / a.medianFrameCpu
          << "x, per line " << b.medianPerLineCpu / a.medianPerLineCpu << "x" << Qt::endl;
}

// A window with nothing but a fill: what a resize costs Qt and the platform alone (a new backing
// store at the new size), against which the shell's figures are read.
class BareWindow : public QWidget {
public:
    BareWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(18, 20, 28));
    }
};

struct ResizeFigures {
    double first = 0;
    double firstCpu = 0;
    long firstFaults = 0;
    std::vector<double> fresh;
    std::vector<double> freshCpu;
};

// Resizes `window` from 1280 x 720 to 2560 x 1440, then `rounds` times back and to a size near
// 2560 x 1440 not seen before (so no picture of an earlier round can be reused), timing the first
// frame at each large size.
ResizeFigures resizeRun(QWidget* window, int rounds, const std::function<void()>& settle,
                        const std::function<void()>& afterFirst = {})
{
    ResizeFigures figures;
    QElapsedTimer timer;
    double cpu = 0;
    long faults = 0;
    const auto resizeAndPaint = [&](const QSize& size) {
        const long faultsStart = minorFaults();
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        window->resize(size);
        QCoreApplication::sendPostedEvents(); // layouts that react to the new size
        window->repaint();
        cpu = ms(threadCpuNs() - cpuStart);
        const double wall = ms(timer.nsecsElapsed());
        faults = minorFaults() - faultsStart;
        return wall;
    };
    figures.first = resizeAndPaint(QSize(2560, 1440));
    figures.firstCpu = cpu;
    figures.firstFaults = faults;
    if (afterFirst) {
        afterFirst();
    }
    for (int i = 0; i < rounds; ++i) {
        resizeAndPaint(QSize(1280 + i, 720 + i));
        settle();
        figures.fresh.push_back(resizeAndPaint(QSize(2560 - 1 - i, 1440 - 1 - i)));
        figures.freshCpu.push_back(cpu);
        settle();
    }
    return figures;
}

void printResize(const char* name, const ResizeFigures& f)
{
    out() << "  " << name << ": first time " << f.first << " ms (UI CPU " << f.firstCpu << " ms, " << f.firstFaults
          << " page faults); new sizes near 2560x1440: median " << uisample::percentile(f.fresh, 0.5) << " ms, max "
          << uisample::percentile(f.fresh, 1.0) << " ms (UI CPU median " << uisample::percentile(f.freshCpu, 0.5)
          << " ms)" << Qt::endl;
}

// The same resizes of a bare window. Run alone ("bare-resize"): memory an earlier section of the
// same process touched would make its first frame look cheaper than a new window's.
void bareResizeSection(int rounds)
{
    BareWindow bare;
    bare.resize(1280, 720);
    bare.show();
    const auto settle = [&] {
        QCoreApplication::processEvents();
        bare.repaint();
    };
    settle();
    out() << "bare-resize: 1280x720 -> 2560x1440, first frame at the new size (" << rounds << " rounds)" << Qt::endl;
    printResize("bare window", resizeRun(&bare, rounds, settle));
}

void resizeSection(AppLogController& log, int rounds, bool breakdown)
{
    std::unique_ptr<EHShellScaffold> shell(uisample::buildShell(log, 1280, 720));
    shell->show();
    settleShell(shell.get());
    timingApp()->timing = breakdown;
    timingApp()->paintNanos.clear();
    timingApp()->paintFaults.clear();
    timingApp()->paintWallNanos.clear();
    QMap<QString, qint64> firstPaints;
    QMap<QString, qint64> firstWalls;
    QMap<QString, long> firstFaults;
    const ResizeFigures figures = resizeRun(
        shell.get(), rounds, [&] { settleShell(shell.get()); },
        [&] {
            timingApp()->timing = false;
            firstPaints = timingApp()->paintNanos;
            firstFaults = timingApp()->paintFaults;
            firstWalls = timingApp()->paintWallNanos;
        });
    out() << "resize: 1280x720 -> 2560x1440, first frame at the new size (" << rounds << " rounds)" << Qt::endl;
    printResize("sample screen", figures);
    if (breakdown) {
        out() << "  sample screen, first time, paint time (UI thread CPU, wall clock) and page faults (all threads) per"
                 " widget class:"
              << Qt::endl;
        for (auto it = firstPaints.cbegin(); it != firstPaints.cend(); ++it) {
            out() << "    " << it.key() << ": " << ms(it.value()) << " ms CPU, " << ms(firstWalls.value(it.key()))
                  << " ms wall, " << firstFaults.value(it.key()) << " faults" << Qt::endl;
        }
    }
    shell.reset();

    // Twelve cards that stretch with the window: every panel changes size at every new size. Its
    // first time reuses memory the sample screen's resizes touched, so only its new sizes compare.
    std::unique_ptr<EHShellScaffold> grid(uisample::buildCardGridShell(log, 1280, 720, 12));
    grid->show();
    settleShell(grid.get());
    printResize("12 titled cards (after the sample screen)",
                resizeRun(grid.get(), rounds, [&] { settleShell(grid.get()); }));
}

// The list of 1,000 roster cards as a plain column in a scroll area: every card is a widget.
EHShellScaffold* buildEagerList(AppLogController& log, int count, QScrollBar** bar)
{
    auto* shell = new EHShellScaffold(&log);
    auto* scroll = new EHScrollArea();
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(16);
    for (int i = 0; i < count; ++i) {
        layout->addWidget(uisample::rosterCard(i));
    }
    scroll->setContent(page);
    shell->setContent(scroll);
    shell->resize(1280, 720);
    *bar = scroll->verticalScrollBar();
    return shell;
}

// The same list in the shared lazy list: only the cards in view (and a margin) exist.
EHShellScaffold* buildLazyList(AppLogController& log, int count, QScrollBar** bar)
{
    auto* shell = new EHShellScaffold(&log);
    auto* list = new EHLazyList();
    list->setContentMargins(QMargins(32, 28, 32, 28));
    list->setSpacing(16);
    // Every roster card has the height of the first at the list's width.
    const std::unique_ptr<QWidget> probe(uisample::rosterCard(0));
    const int width = 1280 - 64;
    list->setRowHeight(probe->hasHeightForWidth() ? probe->heightForWidth(width) : probe->sizeHint().height());
    list->setRowBuilder([](int i) { return uisample::rosterCard(i); });
    list->setCount(count);
    shell->setContent(list);
    shell->resize(1280, 720);
    *bar = list->verticalScrollBar();
    return shell;
}

void listRun(const char* name, const std::function<EHShellScaffold*(QScrollBar**)>& build, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    qint64 cpuStart = threadCpuNs();
    QScrollBar* bar = nullptr;
    std::unique_ptr<EHShellScaffold> shell(build(&bar));
    shell->show();
    QCoreApplication::sendPostedEvents();
    shell->repaint();
    const double built = ms(timer.nsecsElapsed());
    const double builtCpu = ms(threadCpuNs() - cpuStart);
    settleShell(shell.get());
    std::vector<double> steps;
    std::vector<double> stepsCpu;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        cpuStart = threadCpuNs();
        bar->setValue(bar->value() + 40);
        QCoreApplication::sendPostedEvents();
        shell->repaint();
        steps.push_back(ms(timer.nsecsElapsed()));
        stepsCpu.push_back(ms(threadCpuNs() - cpuStart));
    }
    out() << "  " << name << ": build to first frame " << built << " ms; 40-unit scroll step median "
          << uisample::percentile(steps, 0.5) << " ms, p90 " << uisample::percentile(steps, 0.9) << " ms (" << rounds
          << " steps, scrolled to " << bar->value() << " of " << bar->maximum() << ")" << Qt::endl;
    out() << "    UI thread CPU: build " << builtCpu << " ms, scroll step median "
          << uisample::percentile(stepsCpu, 0.5) << " ms" << Qt::endl;
}

void listSection(AppLogController& log, int rounds)
{
    constexpr int count = 1000;
    out() << "list: " << count << " roster cards on the shell, 1280x720" << Qt::endl;
    // The lazy list first: the eager one's thousands of widgets would weigh on what follows.
    listRun(
        "EHLazyList", [&log](QScrollBar** bar) { return buildLazyList(log, count, bar); }, rounds);
    listRun(
        "every card a widget", [&log](QScrollBar** bar) { return buildEagerList(log, count, bar); }, rounds);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TimingApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool breakdown = args.contains(QStringLiteral("--breakdown"));
    int rounds = 0;
    QStringList sections;
    for (const QString& arg : args) {
        if (arg.toInt() > 0) {
            rounds = std::max(10, arg.toInt());
        } else if (!arg.startsWith(QLatin1String("--"))) {
            sections.append(arg);
        }
    }
    if (sections.isEmpty()) {
        sections = {QStringLiteral("frame"), QStringLiteral("fade"), QStringLiteral("resize"), QStringLiteral("list")};
    }

    AppLogController log;
    uisample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents(&log);
    out() << "bench_ui: 1280x720 shell, full log (" << log.state().size() << " lines)" << Qt::endl;
    for (const QString& section : sections) {
        if (section == QLatin1String("frame")) {
            frameSection(log, rounds > 0 ? rounds : 300, breakdown);
        } else if (section == QLatin1String("fade")) {
            fadeSection(log, rounds > 0 ? rounds : 30, breakdown);
        } else if (section == QLatin1String("resize")) {
            resizeSection(log, rounds > 0 ? rounds : 10, breakdown);
        } else if (section == QLatin1String("bare-resize")) {
            bareResizeSection(rounds > 0 ? rounds : 10);
        } else if (section == QLatin1String("list")) {
            listSection(log, rounds > 0 ? rounds : 100);
        } else {
            out() << "unknown section " << section << Qt::endl;
            return 1;
        }
    }
    return 0;
}
