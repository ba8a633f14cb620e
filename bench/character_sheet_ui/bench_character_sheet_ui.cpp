// Times the character sheet at 1280 × 720 with a full log:
//  - from data to the first painted sheet: the screen is built over a controller that already holds
//    the character, laid out and painted (a large character: 20 class levels, 400 spells, 300
//    inventory entries; and the sample caster);
//  - the repaint of an optimistic slot toggle: a slot mark of the spells section is toggled through
//    the controller, the sheet follows the new state and the window is repainted.
// Prints the median and percentiles in milliseconds. Usage: bench_character_sheet_ui [rounds]

#include "sample_shell.h"
#include "sheet_sample.h"

#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/presentation/character_sheet_screen.h"
#include "features/character_sheet/presentation/character_sheet_view.h"
#include "features/character_sheet/presentation/sheet_spells_section.h"
#include "features/character_sheet/presentation/spell_slot_badge.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 largeId = 20;
constexpr qint64 casterId = 7;

CharacterSheetServices servicesFor(AppScope& scope, qint64 id)
{
    CharacterSheetServices services;
    services.log = &scope.appLogControllerProvider();
    services.syncEntries = &scope.syncQueueEntriesProvider();
    services.syncQueue = &scope.syncQueueProvider();
    services.controller = scope.characterSheetProvider(id);
    return services;
}

// The controller of `id`, once it holds the character.
std::shared_ptr<CharacterSheetController> loaded(AppScope& scope, qint64 id)
{
    std::shared_ptr<CharacterSheetController> controller = scope.characterSheetProvider(id);
    QElapsedTimer wait;
    wait.start();
    while (!controller->state().hasData() && wait.elapsed() < 10000) {
        uisample::settle(10);
    }
    if (!controller->state().hasData()) {
        qFatal("character %lld did not load", qlonglong(id));
    }
    return controller;
}

// Paints the whole window into an image the size of the screen's backing store. QWidget::repaint
// paints nothing on a platform that has not exposed the window yet, so the timings use an explicit
// rendering of every widget instead: an upper bound on what the window system would ask for.
void paintWindow(QWidget& window)
{
    static QImage target;
    const qreal ratio = window.devicePixelRatioF();
    const QSize size = window.size() * ratio;
    if (target.size() != size) {
        target = QImage(size, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
    }
    window.render(&target);
}

std::vector<double> firstPaint(sheetsample::Sample& sample, qint64 id, int rounds)
{
    const std::shared_ptr<CharacterSheetController> keep = loaded(*sample.scope, id);
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        auto screen = std::make_unique<CharacterSheetScreen>(id, servicesFor(*sample.scope, id));
        screen->resize(1280, 720);
        screen->show();
        paintWindow(*screen);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        screen.reset();
        uisample::settle(5);
    }
    return times;
}

void print(QTextStream& out, const QString& what, const std::vector<double>& times)
{
    out << what << ": median " << uisample::percentile(times, 0.5) << " ms, p90 " << uisample::percentile(times, 0.9)
        << " ms, max " << uisample::percentile(times, 1.0) << " ms" << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const int rounds = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 100;

    sheetsample::Sample sample;
    sample.backend.setCharacter(largeId, sheetsample::large(largeId));
    sample.backend.setCharacter(casterId, sheetsample::caster(casterId));
    AppLogController& log = sample.scope->appLogControllerProvider();
    sheetsample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents(&log);

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(3);
    out << "bench_character_sheet_ui: 1280x720 sheet, full log (" << log.state().size() << " lines)" << Qt::endl;

    const int paintRounds = std::max(10, rounds / 5);
    print(out, QStringLiteral("data to first painted sheet, large character (%1 rounds)").arg(paintRounds),
          firstPaint(sample, largeId, paintRounds));
    print(out, QStringLiteral("data to first painted sheet, caster (%1 rounds)").arg(paintRounds),
          firstPaint(sample, casterId, paintRounds));

    // The slot toggle, on the large character's spells section.
    const std::shared_ptr<CharacterSheetController> controller = loaded(*sample.scope, largeId);
    auto screen = std::make_unique<CharacterSheetScreen>(largeId, servicesFor(*sample.scope, largeId));
    screen->resize(1280, 720);
    screen->show();
    uisample::settle(50);
    CharacterSheetView* view = screen->view();
    view->selectSection(QStringLiteral("spells"));
    uisample::settle(300);
    screen->findChild<EHShellScaffold*>()->logOverlay()->finishCrossFade();
    QCoreApplication::sendPostedEvents(&log);
    paintWindow(*screen);
    auto* section = qobject_cast<SheetSpellsSection*>(view->currentSection());
    SpellSlotBadge* badge = section->slotBadge(1);
    std::vector<double> toggles;
    std::vector<double> stateOnly;
    std::vector<double> still;
    std::vector<double> withLog;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        // The same window painted with nothing changed, for comparison.
        timer.start();
        paintWindow(*screen);
        still.push_back(double(timer.nsecsElapsed()) / 1e6);
        const int slot = 1 + i % int(badge->total());
        timer.start();
        view->toggleSpellSlot(1, slot);
        stateOnly.push_back(double(timer.nsecsElapsed()) / 1e6);
        paintWindow(*screen);
        toggles.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The action's log line reaches the overlay behind the sheet on the next turn of the event
        // loop; delivered at once here, its cost (new rows, one blur of the page for the glass) shows.
        timer.start();
        QCoreApplication::sendPostedEvents(&log);
        paintWindow(*screen);
        withLog.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (view != screen->view() || view->currentSection() != section) {
            qFatal("the toggle rebuilt the sheet instead of updating it");
        }
        // Let the command reach the queue, the push come back and the marks finish fading.
        // Then the window is brought up to date, so that the next round starts from a settled sheet.
        uisample::settle(200);
        QCoreApplication::sendPostedEvents(&log);
        screen->findChild<EHShellScaffold*>()->logOverlay()->finishCrossFade();
        paintWindow(*screen);
    }
    print(out, QStringLiteral("optimistic slot toggle + repaint (%1 rounds)").arg(rounds), toggles);
    print(out, QStringLiteral("  of which the toggle up to the updated sheet"), stateOnly);
    print(out, QStringLiteral("  painting the same window with nothing changed"), still);
    print(out, QStringLiteral("then the action's log line behind the sheet + repaint"), withLog);
    screen.reset();
    uisample::settle(50);
    return 0;
}
