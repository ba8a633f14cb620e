// The home screens at scale: the roster with 100 and 1,000 characters and the inbox with 300 and
// 3,000 loaded notifications, each in a 1280 × 720 window with a full log behind it. For each:
// - first frame: from data already loaded to the screen built, shown, laid out and painted (median
//   of the rounds), and how much of it building the screen took;
// - scroll step: the list moved 40 units (a wheel step) and the repaint Qt makes for it (median and
//   p90 over steps spread through the whole list); beside it the same step followed by a repaint of
//   the whole window, and the whole window repainted without a step;
// - what the shown screen holds: its widgets and the heap it took (glibc's bytes in use, after the
//   screen's start-up reload settled).
// Usage: bench_home [scroll steps] [first-frame rounds] [roster|inbox]

#include "home_sample.h"
#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "features/notifications/presentation/notification_inbox_screen.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Figures {
    double firstFrameMs = 0; // median of the rounds
    double buildMs = 0;      // of which: building the screen on its data
    double scrollMs = 0;     // median: one step and the repaint Qt makes for it
    double scrollP90Ms = 0;
    double windowMs = 0; // median: one step and a repaint of the whole window
    double idleMs = 0;   // median: a repaint of the whole window without scrolling
    int scrollSteps = 0;
    qsizetype widgets = 0;
    double heapKiB = 0;      // after the start-up reload settled
    double heapFirstKiB = 0; // right after the first frame
};

double heapInUse()
{
    return double(mallinfo2().uordblks);
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The scroll area of the list: the one with the most to scroll.
QAbstractScrollArea* listArea(QWidget* screen)
{
    QAbstractScrollArea* best = nullptr;
    for (QAbstractScrollArea* area : screen->findChildren<QAbstractScrollArea*>()) {
        if (area->isVisible() &&
            (best == nullptr || area->verticalScrollBar()->maximum() > best->verticalScrollBar()->maximum())) {
            best = area;
        }
    }
    return best;
}

// Paints every pixel of the screen, as the first frame of a new window or a full repaint does.
void paintWhole(QWidget& screen)
{
    static QImage frame;
    if (frame.size() != screen.size()) {
        frame = QImage(screen.size(), QImage::Format_ARGB32_Premultiplied);
    }
    screen.render(&frame);
}

// Builds, shows and paints the screen; returns it with the time taken.
std::unique_ptr<QWidget> firstFrame(const std::function<QWidget*()>& build, double& totalMs, double& buildMs)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QWidget> screen(build());
    buildMs = msSince(timer);
    screen->resize(1280, 720);
    screen->show();
    QCoreApplication::processEvents();
    paintWhole(*screen);
    totalMs = msSince(timer);
    return screen;
}

Figures measure(const std::function<QWidget*()>& build, AppLogController& log, int steps, int rounds)
{
    Figures figures;
    uisample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents();

    std::vector<double> totals;
    std::vector<double> builds;
    for (int round = 0; round < rounds; ++round) {
        double total = 0;
        double built = 0;
        firstFrame(build, total, built).reset();
        uisample::settle(100);
        totals.push_back(total);
        builds.push_back(built);
    }
    figures.firstFrameMs = uisample::percentile(totals, 0.5);
    figures.buildMs = uisample::percentile(builds, 0.5);

    const double heapBefore = heapInUse();
    double ignored = 0;
    std::unique_ptr<QWidget> screen = firstFrame(build, ignored, ignored);
    figures.heapFirstKiB = (heapInUse() - heapBefore) / 1024.0;
    // The roster pushes the queue and reloads once it is shown; let that settle before the rest.
    uisample::settle(600);
    figures.widgets = screen->findChildren<QWidget*>().size();
    figures.heapKiB = (heapInUse() - heapBefore) / 1024.0;

    QAbstractScrollArea* area = listArea(screen.get());
    std::vector<double> steps40;
    std::vector<double> whole;
    std::vector<double> idle;
    QElapsedTimer timer;
    if (area != nullptr) {
        QScrollBar* bar = area->verticalScrollBar();
        // Steps spread through the whole list, so rows are built and dropped all the way down.
        const int stride = std::max(40, bar->maximum() / std::max(1, steps));
        for (int i = 0; i < steps; ++i) {
            const int from = std::clamp(i * stride - 40, 0, std::max(0, bar->maximum() - 40));
            bar->setValue(from);
            QCoreApplication::sendPostedEvents(screen.get(), QEvent::UpdateRequest);

            timer.start();
            paintWhole(*screen);
            idle.push_back(msSince(timer));

            // What a wheel step costs: the list moves, Qt repaints what changed.
            timer.start();
            bar->setValue(from + 40);
            QCoreApplication::sendPostedEvents(screen.get(), QEvent::UpdateRequest);
            steps40.push_back(msSince(timer));

            bar->setValue(from);
            QCoreApplication::sendPostedEvents(screen.get(), QEvent::UpdateRequest);
            timer.start();
            bar->setValue(from + 40);
            paintWhole(*screen);
            whole.push_back(msSince(timer));
        }
    }
    figures.scrollSteps = int(steps40.size());
    if (!steps40.empty()) {
        figures.scrollMs = uisample::percentile(steps40, 0.5);
        figures.scrollP90Ms = uisample::percentile(steps40, 0.9);
        figures.windowMs = uisample::percentile(whole, 0.5);
        figures.idleMs = uisample::percentile(idle, 0.5);
    }
    screen.reset();
    uisample::settle(50);
    return figures;
}

void print(QTextStream& out, const char* what, int count, const Figures& f)
{
    out << what << " " << count << ": first frame " << f.firstFrameMs << " ms (of which building " << f.buildMs
        << "); scroll step " << f.scrollMs << " ms median, p90 " << f.scrollP90Ms << " (" << f.scrollSteps
        << " steps); step + whole-window repaint " << f.windowMs << " ms (whole window without a step " << f.idleMs
        << "); widgets " << f.widgets << "; heap " << f.heapFirstKiB << " KiB at the first frame, " << f.heapKiB
        << " KiB settled" << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const int steps = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 200;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;
    // "roster" or "inbox" measures only that screen.
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    out << "bench_home: 1280x720, full log, scroll step 40 units" << Qt::endl;

    // A first small round fills the caches every later screen shares (fonts, emblems, portraits,
    // the log background), so the measured rounds compare the lists and not the first use.
    {
        homesample::Sample warm(20, 20);
        warm.loadRoster();
        warm.loadWholeInbox();
        measure([&warm] { return static_cast<QWidget*>(warm.rosterScreen()); }, warm.scope->appLogControllerProvider(),
                10, 1);
        measure([&warm] { return static_cast<QWidget*>(warm.inboxScreen()); }, warm.scope->appLogControllerProvider(),
                10, 1);
    }

    for (const int count : {100, 1000}) {
        if (only == QLatin1String("inbox")) {
            break;
        }
        homesample::Sample sample(count, 0);
        sample.loadRoster();
        const Figures f = measure([&sample] { return static_cast<QWidget*>(sample.rosterScreen()); },
                                  sample.scope->appLogControllerProvider(), steps, rounds);
        print(out, "roster", count, f);
    }
    for (const int count : {300, 3000}) {
        if (only == QLatin1String("roster")) {
            break;
        }
        homesample::Sample sample(0, count);
        sample.loadWholeInbox();
        const Figures f = measure([&sample] { return static_cast<QWidget*>(sample.inboxScreen()); },
                                  sample.scope->appLogControllerProvider(), steps, rounds);
        print(out, "inbox", count, f);
    }
    return 0;
}
