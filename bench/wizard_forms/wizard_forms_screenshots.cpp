// Renders each of the eight wizard step forms, filled from the SRD catalogue, on the shell in the
// step card, to PNG files for review (it asserts nothing). Some choices are made first so that
// chosen, blocked, full and over-the-limit states show. The picture is as tall as the form.
// Usage: wizard_forms_screenshots [output folder]; by default the build folder's "screenshots".

#include "wizard_forms_sample.h"

#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "features/character_wizard/presentation/abilities_step_form.h"
#include "features/character_wizard/presentation/features_step_form.h"
#include "features/character_wizard/presentation/inventory_step_form.h"
#include "features/character_wizard/presentation/languages_step_form.h"
#include "features/character_wizard/presentation/selection_tile.h"
#include "features/character_wizard/presentation/skills_step_form.h"
#include "features/character_wizard/presentation/spell_selection_tile.h"
#include "features/character_wizard/presentation/spells_step_form.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <memory>

namespace {

constexpr int shotWidth = 780;

// Makes a few choices the way a player would, so that the picture shows the states that matter.
void play(WizardStepForm* form)
{
    if (auto* features = qobject_cast<FeaturesStepForm*>(form); features && features->tiles().size() > 1) {
        features->tiles().at(1)->tap();
    } else if (auto* skills = qobject_cast<SkillsStepForm*>(form)) {
        using G = SkillsStepForm::Group;
        // Athletics (4) by the class, Perception (12) by the race: Perception is blocked for the class.
        if (auto* tile = skills->tile(G::klass, 4)) {
            tile->tap();
        }
        if (auto* tile = skills->tile(G::race, 12)) {
            tile->tap();
        }
    } else if (auto* abilities = qobject_cast<AbilitiesStepForm*>(form)) {
        // Two points given back, one spent: the badge shows one left and the plus buttons that fit it.
        abilities->changeAbility(QStringLiteral("CHA"), -1);
        abilities->changeAbility(QStringLiteral("CHA"), -1);
        abilities->changeAbility(QStringLiteral("WIS"), +1);
    } else if (auto* spells = qobject_cast<SpellsStepForm*>(form)) {
        const QList<SpellSelectionTile*> tiles = spells->tiles();
        for (int i : {0, 2, 7, 9}) {
            if (i < tiles.size()) {
                tiles.at(i)->tap();
            }
        }
    } else if (auto* inventory = qobject_cast<InventoryStepForm*>(form)) {
        if (auto* card = inventory->entryCard(2, 0)) {
            card->tap();
        }
        if (auto* weapon = inventory->selector(QStringLiteral("2:0:0")); weapon && weapon->count() > 7) {
            weapon->setCurrentIndex(7);
            Q_EMIT weapon->activated(7);
        }
        // Pressing "Продолжить" with the armour group unanswered shows the message.
        inventory->submit();
    } else if (auto* languages = qobject_cast<LanguagesStepForm*>(form)) {
        languages->toggle(3);
        languages->toggle(11);
    }
}

bool shoot(AppLogController& log, const QString& type, const QString& path)
{
    auto* form = createWizardStepForm(wizardsample::screenFor(type), false);
    if (!form) {
        return false;
    }
    std::unique_ptr<EHShellScaffold> shell(wizardsample::frame(log, type, form, shotWidth, 720));
    shell->show();
    uisample::settle(30);
    play(form);
    // As tall as the whole step card, so that nothing is cut off.
    auto* card = shell->findChild<QWidget*>(QStringLiteral("sampleStepCard"));
    const int needed =
        card->heightForWidth(card->width()) > 0 ? card->heightForWidth(card->width()) : card->sizeHint().height();
    shell->resize(shotWidth, std::max(720, needed + 24 + 8));
    uisample::settle(60);
    shell->logOverlay()->finishCrossFade();
    uisample::settle(20);
    return shell->grab().save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    AppLogController log;
    uisample::fillLog(log, AppLogController::capacity);
    QCoreApplication::sendPostedEvents(&log);

    QTextStream out(stdout);
    int failures = 0;
    for (const char* type :
         {"features", "skills", "abilities", "spells", "inventory", "characteristics", "languages", "background"}) {
        const QString path = QDir(folder).filePath(QStringLiteral("wizard_form_%1.png").arg(QLatin1String(type)));
        const bool saved = shoot(log, QString::fromLatin1(type), path);
        out << (saved ? "saved " : "FAILED ") << path << Qt::endl;
        failures += saved ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
