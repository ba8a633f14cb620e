// Renders the character sheet at 1280 × 720: a caster and a fighter, every section once, the
// equipment confirmation and the spell details sheet, the error view, to PNG files for review (it
// asserts nothing).
// Usage: character_sheet_screenshots [output folder]; by default the build folder's "screenshots".

#include "sample_shell.h"
#include "sheet_sample.h"

#include "app/app_router.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/logging/app_log_controller.h"
#include "features/character_sheet/presentation/character_sheet_screen.h"
#include "features/character_sheet/presentation/character_sheet_view.h"
#include "features/character_sheet/presentation/inventory_entry_tile.h"
#include "features/character_sheet/presentation/known_spell_list.h"
#include "features/character_sheet/presentation/sheet_error_view.h"
#include "features/character_sheet/presentation/sheet_section_tabs.h"
#include "features/character_sheet/presentation/sheet_spells_section.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>

#include <functional>

namespace {

// Stage stores the first two ids in its backend. Id 99 is deliberately left out, so a request for
// it gets a 404 and leads to the error view.
constexpr qint64 casterId = 7;
constexpr qint64 fighterId = 8;
constexpr qint64 missingId = 99;

// One open sheet in a window of its own, with its own backend, scope and router. The constructor
// returns once the sheet or its error view shows, or after five seconds at most.
struct Stage {
    sheetsample::Sample sample;
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<Navigator> navigator;

    explicit Stage(qint64 id)
    {
        sample.backend.setCharacter(casterId, sheetsample::caster(casterId));
        sample.backend.setCharacter(fighterId, sheetsample::fighter(fighterId));
        AppLogController& log = sample.scope->appLogControllerProvider();
        // The log is filled before any window exists, so the overlay behind the sheet has a full
        // log to show from the start.
        sheetsample::fillLog(log, AppLogController::capacity);
        router = std::make_unique<AppRouter>(*sample.scope);
        // The route callback holds a bare pointer to the router, so the router must outlive the
        // navigator.
        navigator = std::make_unique<Navigator>(
            [r = router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        navigator->resize(1280, 720);
        navigator->setHomePage(new QWidget());
        navigator->show();
        // The push is started without waiting for it, and the loop below runs the event loop so
        // that the load can proceed. screen() is read straight away, so the sheet's route must
        // already be current by then. The id travels as an int inside the QVariant, not as a
        // qint64.
        runDetached(navigator->pushNamed(QStringLiteral("/characters/sheet"), QVariant::fromValue(int(id))));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && view() == nullptr && !screen()->errorView()->isVisible()) {
            uisample::settle(20);
        }
        uisample::settle(100);
    }

    ~Stage()
    {
        // The window goes first, because its route callback points into the router. The last
        // settle runs while the sample still exists, so work left in the event queue can still
        // reach the scope and the backend.
        navigator.reset();
        router.reset();
        uisample::settle(20);
    }

    [[nodiscard]] CharacterSheetScreen* screen() const
    {
        return qobject_cast<CharacterSheetScreen*>(navigator->currentRoute()->page());
    }
    [[nodiscard]] CharacterSheetView* view() const { return screen()->view(); }

    // Scrolls so that the section bar stands at the top of the window.
    void scrollToSections() const
    {
        auto* scroll = view()->findChild<QScrollArea*>(QStringLiteral("sheetScroll"));
        // The position is measured inside the scrolled content, so it does not depend on the
        // current scroll offset. The 16 pixels stay free above the bar: a bar at y 400 gives a
        // scroll value of 384. The scroll bar clamps the value, so a short section may leave the
        // bar lower.
        const int y = view()->tabs()->mapTo(scroll->widget(), QPoint()).y() - 16;
        scroll->verticalScrollBar()->setValue(y);
        uisample::settle(50);
    }

    bool save(const QString& path) const
    {
        AppLogController& log = sample.scope->appLogControllerProvider();
        // Pending log lines are delivered first, since they can start a new cross-fade in the
        // overlay. The fade is finished only after the settle, just before the grab, so that no
        // picture catches it halfway.
        QCoreApplication::sendPostedEvents(&log);
        uisample::settle(250); // animations (section bar 180 ms, slots 140 ms) end
        for (EHShellScaffold* shell : navigator->findChildren<EHShellScaffold*>()) {
            shell->logOverlay()->finishCrossFade();
        }
        return navigator->grab().save(path);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so this must come first. A value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QTextStream out(stdout);
    int failures = 0;
    // The save runs while the arguments are evaluated, so this only prints the outcome and counts
    // it. A failed picture does not stop the ones after it.
    const auto report = [&](const QString& name, bool saved) {
        out << (saved ? "wrote " : "FAILED ") << QDir(folder).filePath(name) << '\n';
        failures += saved ? 0 : 1;
    };

    const QStringList sections{"stats", "skills", "features", "attacks", "spells", "inventory", "info"};
    {
        // Each Stage lives in its own block, so its window and backend are gone before the next
        // one starts. The first picture is taken before any scrolling and shows the top of the
        // sheet.
        Stage stage(casterId);
        report(QStringLiteral("sheet_caster_top.png"), stage.save(QDir(folder).filePath("sheet_caster_top.png")));
        for (const QString& key : sections) {
            stage.view()->selectSection(key);
            uisample::settle(30);
            stage.scrollToSections();
            const QString name = QStringLiteral("sheet_caster_%1.png").arg(key);
            report(name, stage.save(QDir(folder).filePath(name)));
        }
        // A slot marked on top of the sample's used ones, then the details of a known spell.
        stage.view()->selectSection(QStringLiteral("spells"));
        // The sample has one of four level 1 slots used, so slot 2 is the first free one and the
        // picture shows two marked.
        stage.view()->toggleSpellSlot(1, 2);
        uisample::settle(300);
        report(QStringLiteral("sheet_caster_spells_toggled.png"),
               stage.save(QDir(folder).filePath("sheet_caster_spells_toggled.png")));
        auto* spells = qobject_cast<SheetSpellsSection*>(stage.view()->currentSection());
        if (spells && spells->knownSpells()) {
            spells->knownSpells()->open(2);
        }
        uisample::settle(300);
        report(QStringLiteral("sheet_spell_details.png"), stage.save(QDir(folder).filePath("sheet_spell_details.png")));
    }
    {
        Stage stage(fighterId);
        report(QStringLiteral("sheet_fighter_top.png"), stage.save(QDir(folder).filePath("sheet_fighter_top.png")));
        for (const QString& key : {QStringLiteral("stats"), QStringLiteral("inventory")}) {
            stage.view()->selectSection(key);
            uisample::settle(30);
            stage.scrollToSections();
            const QString name = QStringLiteral("sheet_fighter_%1.png").arg(key);
            report(name, stage.save(QDir(folder).filePath(name)));
        }
        // The heavy crossbow is outside the fighter's weapon proficiencies: the sheet asks first.
        if (auto* crossbow = stage.view()->findChild<InventoryEntryTile*>(QStringLiteral("inventoryTile_base_31"))) {
            // The tile's object name joins the entry's source and id. The source matters, because
            // a base and a custom entry may share an id, as the two entries numbered 30 do. The
            // crossbow has subtype 7, while the fighter's weapon list holds only 1 and 2.
            crossbow->tap();
        }
        uisample::settle(400);
        report(QStringLiteral("sheet_equipment_dialog.png"),
               stage.save(QDir(folder).filePath("sheet_equipment_dialog.png")));
    }
    {
        // The wait in the constructor ends here through the error view, and view() stays null, so
        // only save() is used on this stage.
        Stage stage(missingId);
        report(QStringLiteral("sheet_error.png"), stage.save(QDir(folder).filePath("sheet_error.png")));
    }
    return failures == 0 ? 0 : 1;
}
