// Times the spell picker of the freeform editor over the full SRD catalogue (319 spells): for each
// keystroke of typed search words (and their erasure), the filter, the list's layout and the
// painting of the rows in view, as the user waits for them. Prints the median, the 95th percentile
// and the slowest keystroke; the budget is a median under 8 ms.
// Usage: bench_freeform_picker [path of srd-5.1-definitions.json]

#include "app/theme/app_theme.h"
#include "features/character_sheet/presentation/catalogue_list_view.h"
#include "features/character_sheet/presentation/freeform_edit_model.h"
#include "features/character_sheet/presentation/search_picker_dialog.h"
#include "features/rulesets/domain/ruleset_definitions.h"
#include "shared/ui/eh_text_field.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// The shared data folder's SRD catalogue: beside the project, found from its source folder.
std::optional<QString> srdCatalogue()
{
    QDir folder(QStringLiteral(EMBERHALL_PROJECT_DIR));
    for (int level = 0; level < 4; ++level) {
        const QString candidate = folder.filePath(QStringLiteral("shared/data/srd-5.1-definitions.json"));
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
        if (!folder.cdUp()) {
            break;
        }
    }
    return std::nullopt;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::clamp(share * double(values.size() - 1), 0.0, double(values.size() - 1)));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    QTextStream out(stdout);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : srdCatalogue().value_or(QString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out << "cannot read " << path << '\n';
        return 1;
    }
    const RulesetDefinitions catalogue = RulesetDefinitions::fromJson(Json::parse(file.readAll().toStdString()));
    // A caster who already knows a handful of spells: those are shown disabled.
    QList<freeformedit::SpellEditEntry> known;
    for (int index = 0; index < std::min<int>(12, int(catalogue.spells.size())); index += 3) {
        const RulesetSpell& spell = catalogue.spells.at(index);
        known.append({spell.id, spell.name, spell.level, spell.concentration});
    }
    SearchPickerDialog dialog(QStringLiteral("Выбрать заклинание"), freeformedit::spellPickerEntries(catalogue, known));
    dialog.resize(SearchPickerDialog::maxWidth, SearchPickerDialog::maxHeight);
    dialog.show();
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }

    const QStringList words = {QStringLiteral("fireball"), QStringLiteral("cure wounds"), QStringLiteral("level 3"),
                               QStringLiteral("wall of"),  QStringLiteral("cantrip"),     QStringLiteral("xyz")};
    std::vector<double> timings;
    int shownTotal = 0;
    const auto keystroke = [&](const QString& text) {
        QElapsedTimer timer;
        timer.start();
        dialog.searchField()->setText(text);
        // The list lays its rows out and paints those in view, as it would before the next frame.
        dialog.list()->doItemsLayout();
        dialog.list()->viewport()->repaint();
        timings.push_back(double(timer.nsecsElapsed()) / 1e6);
        shownTotal += dialog.list()->catalogue()->rowCount();
    };
    for (int round = 0; round < 20; ++round) {
        for (const QString& word : words) {
            for (int length = 1; length <= word.size(); ++length) {
                keystroke(word.left(length));
            }
            for (int length = word.size() - 1; length >= 0; --length) {
                keystroke(word.left(length));
            }
        }
    }
    out << "spell picker over " << catalogue.spells.size() << " spells, " << timings.size()
        << " keystrokes (rows shown in total " << shownTotal << ")\n";
    out << "per keystroke: median " << QString::number(percentile(timings, 0.5), 'f', 3) << " ms, p95 "
        << QString::number(percentile(timings, 0.95), 'f', 3) << " ms, max "
        << QString::number(*std::max_element(timings.begin(), timings.end()), 'f', 3)
        << " ms (budget: median < 8 ms)\n";
    return percentile(timings, 0.5) < 8.0 ? 0 : 2;
}
