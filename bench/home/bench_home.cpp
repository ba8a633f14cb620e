// The home screens at scale: the roster with 100 and 1,000 characters and the inbox with 300 and
// 3,000 loaded notifications, each in a 1280 × 720 window with a full log behind it. For each it
// prints the time from data to the first painted frame (the screen is built on data already loaded,
// shown, laid out and painted once), the repaint time of one scroll step of 40 units (median and p90
// over many steps through the list), and what the shown screen holds: its widgets and the heap it
// took (glibc's bytes in use, after the screen's start-up reload settled).
// Usage: bench_home [scroll steps]

#include "home_sample.h"
#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "features/notifications/presentation/notification_inbox_screen.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextStream>

#include <malloc.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Figures {
    double firstFrameMs = 0;
    double scrollMedianMs = 0;
    double scrollP90Ms = 0;
    int scrollSteps = 0;
    qsizetype widgets = 0;
    double heapKiB = 0;
};

double heapInUse()
{
    return double(mallinfo2().uordblks);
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

Figures measure(const std::function<QWidget*()>& build, AppLogController& log, int steps)
{
    Figures figures;
    uisample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents();
    const double heapBefore = heapInUse();

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QWidget> screen(build());
    screen->resize(1280, 720);
    screen->show();
    QCoreApplication::processEvents();
    screen->repaint();
    figures.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;

    // The roster pushes the queue and reloads once it is shown; let that settle before the rest.
    uisample::settle(600);
    figures.widgets = screen->findChildren<QWidget*>().size();
    figures.heapKiB = (heapInUse() - heapBefore) / 1024.0;

    QAbstractScrollArea* area = listArea(screen.get());
    std::vector<double> times;
    if (area != nullptr) {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(0);
        screen->repaint();
        // Steps spread through the whole list, so rows are built and dropped all the way down.
        const int stride = std::max(40, bar->maximum() / std::max(1, steps));
        for (int i = 0; i < steps && bar->value() < bar->maximum(); ++i) {
            const int target = std::min(bar->maximum(), i * stride);
            bar->setValue(target - 40 < 0 ? 0 : target - 40);
            screen->repaint();
            timer.start();
            bar->setValue(bar->value() + 40);
            screen->repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    figures.scrollSteps = int(times.size());
    if (!times.empty()) {
        figures.scrollMedianMs = uisample::percentile(times, 0.5);
        figures.scrollP90Ms = uisample::percentile(times, 0.9);
    }
    screen.reset();
    uisample::settle(50);
    return figures;
}

void print(QTextStream& out, const char* what, int count, const Figures& f)
{
    out << what << " " << count << ": first frame " << f.firstFrameMs << " ms; scroll step median " << f.scrollMedianMs
        << " ms, p90 " << f.scrollP90Ms << " ms (" << f.scrollSteps << " steps); widgets " << f.widgets << "; heap "
        << f.heapKiB << " KiB" << Qt::endl;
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
                10);
        measure([&warm] { return static_cast<QWidget*>(warm.inboxScreen()); }, warm.scope->appLogControllerProvider(),
                10);
    }

    for (const int count : {100, 1000}) {
        homesample::Sample sample(count, 0);
        sample.loadRoster();
        const Figures f = measure([&sample] { return static_cast<QWidget*>(sample.rosterScreen()); },
                                  sample.scope->appLogControllerProvider(), steps);
        print(out, "roster", count, f);
    }
    for (const int count : {300, 3000}) {
        homesample::Sample sample(0, count);
        sample.loadWholeInbox();
        const Figures f = measure([&sample] { return static_cast<QWidget*>(sample.inboxScreen()); },
                                  sample.scope->appLogControllerProvider(), steps);
        print(out, "inbox", count, f);
    }
    return 0;
}
