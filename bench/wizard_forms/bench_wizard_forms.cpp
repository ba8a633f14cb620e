// Times the two longest wizard step forms on a 1280 × 720 shell with a full log: the spells form with
// every spell of one level of the SRD catalogue (54 of level 2) and the languages form.
//   first paint: building the form, laying it out and painting the window once;
//   toggle: tapping one tile and repainting the window. The spells level has room for one spell, so
//   each tap fills or frees the level and every tile of it changes its status (the worst case).
// Prints the median, 90th percentile and maximum in milliseconds. Targets: first paint under 50 ms,
// toggle under 8 ms.
// Usage: bench_wizard_forms [rounds] [path of srd-5.1-definitions.json]

#include "wizard_forms_sample.h"

#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/json/json_read.h"
#include "core/logging/app_log_controller.h"
#include "features/character_wizard/presentation/languages_step_form.h"
#include "features/character_wizard/presentation/selection_tile.h"
#include "features/character_wizard/presentation/spell_selection_tile.h"
#include "features/character_wizard/presentation/spells_step_form.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QTextStream>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Timings {
    std::vector<double> firstPaint;
    std::vector<double> toggle;
    std::vector<double> firstPaintWall;
    std::vector<double> toggleWall;
    std::vector<double> build;       // constructing the form
    std::vector<double> layout;      // showing and laying it out
    std::vector<double> idleRepaint; // repainting the window with nothing changed
    int toggles = 0;
    int tilePaints = 0; // paint events the tapped tile received during the timed toggles
};

// Counts the paint events of one widget, to show that a timed repaint really painted it.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The benchmark shares its machine with other work, so it counts the CPU time of its own thread;
// the wall-clock figure is printed beside it.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class Stopwatch {
public:
    void start()
    {
        m_wall.start();
        m_cpu = threadCpuMs();
    }
    [[nodiscard]] double cpu() const { return threadCpuMs() - m_cpu; }
    [[nodiscard]] double wall() const { return double(m_wall.nsecsElapsed()) / 1e6; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

double ms(const Stopwatch& timer)
{
    return timer.cpu();
}

// Builds the shell once and lays it out, so that only the form's own cost is timed.
Timings run(AppLogController& log, const QString& type, const std::function<WizardStepForm*()>& build,
            const std::function<SelectionTile*(WizardStepForm*)>& tileOf, int rounds)
{
    Timings timings;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<EHShellScaffold> shell(wizardsample::frame(log, type, nullptr, 1280, 720));
        shell->show();
        shell->logOverlay()->finishCrossFade();
        uisample::settle(5);
        auto* body = shell->findChild<QWidget*>(QStringLiteral("sampleStepBody"));
        Stopwatch timer;
        timer.start();
        WizardStepForm* form = build();
        const double built = ms(timer);
        body->layout()->addWidget(form);
        // A widget added to a shown page is shown from a posted call, then laid out.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const double laidOut = ms(timer);
        shell->repaint();
        timings.firstPaint.push_back(ms(timer));
        timings.firstPaintWall.push_back(timer.wall());
        timings.build.push_back(built);
        timings.layout.push_back(laidOut - built);
        timer.start();
        shell->repaint();
        timings.idleRepaint.push_back(ms(timer));

        SelectionTile* tile = tileOf(form);
        PaintCounter counter;
        tile->installEventFilter(&counter);
        for (int i = 0; i < 20; ++i) {
            timer.start();
            tile->tap();
            QCoreApplication::sendPostedEvents();
            shell->repaint();
            timings.toggle.push_back(ms(timer));
            timings.toggleWall.push_back(timer.wall());
        }
        tile->removeEventFilter(&counter);
        timings.toggles += 20;
        timings.tilePaints += counter.paints;
        shell.reset();
        uisample::settle(2);
    }
    return timings;
}

void reportPaints(QTextStream& out, const Timings& timings)
{
    out << "  the tapped tile was painted " << timings.tilePaints << " times in " << timings.toggles << " toggles"
        << Qt::endl;
}

void report(QTextStream& out, const char* what, const std::vector<double>& values)
{
    out << "  " << what << ": median " << uisample::percentile(values, 0.5) << " ms, p90 "
        << uisample::percentile(values, 0.9) << " ms, max " << uisample::percentile(values, 1.0) << " ms ("
        << values.size() << " samples)" << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    (void)wizardsample::catalogue(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());

    AppLogController log;
    uisample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents(&log);

    const WizardScreenData spells = wizardsample::spellsOfLevel(2, 1);
    const WizardScreenData languages = wizardsample::screenFor(QStringLiteral("languages"));
    const size_t spellCount = jsonread::member(spells.data, "spell_levels").at(0).at("spells").size();

    const Timings spellTimes = run(
        log, QStringLiteral("spells"), [&spells] { return new SpellsStepForm(spells); },
        [](WizardStepForm* form) -> SelectionTile* { return static_cast<SpellsStepForm*>(form)->tiles().at(3); },
        rounds);
    const Timings languageTimes = run(
        log, QStringLiteral("languages"), [&languages] { return new LanguagesStepForm(languages); },
        [](WizardStepForm* form) -> SelectionTile* { return static_cast<LanguagesStepForm*>(form)->tile(4); }, rounds);

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(3);
    out << "bench_wizard_forms: 1280x720 shell, full log, " << rounds << " rounds" << Qt::endl;
    out << "spells form, " << spellCount << " spells of level 2 (limit 1):" << Qt::endl;
    report(out, "first paint (thread CPU)", spellTimes.firstPaint);
    report(out, "first paint (wall clock)", spellTimes.firstPaintWall);
    report(out, "  of which building the form", spellTimes.build);
    report(out, "  of which showing and layout", spellTimes.layout);
    report(out, "repaint with nothing changed", spellTimes.idleRepaint);
    report(out, "toggle one tile + repaint (thread CPU)", spellTimes.toggle);
    report(out, "toggle one tile + repaint (wall clock)", spellTimes.toggleWall);
    reportPaints(out, spellTimes);
    out << "languages form, 2 fixed + 14 selectable:" << Qt::endl;
    report(out, "first paint (thread CPU)", languageTimes.firstPaint);
    report(out, "first paint (wall clock)", languageTimes.firstPaintWall);
    report(out, "  of which building the form", languageTimes.build);
    report(out, "  of which showing and layout", languageTimes.layout);
    report(out, "repaint with nothing changed", languageTimes.idleRepaint);
    report(out, "toggle one tile + repaint (thread CPU)", languageTimes.toggle);
    report(out, "toggle one tile + repaint (wall clock)", languageTimes.toggleWall);
    reportPaints(out, languageTimes);
    return 0;
}
