/*
 * Shows spells grouped by level and collects the player's choice for each level. The constructor
 * reads the limits and component labels, then makes a title and tiles for each entry of the spell
 * list. The choice lives in `m_chosen`, keyed by level; toggle() changes it and refreshLevel()
 * brings the titles and tiles of that level in line with it. The information button of a tile goes
 * to showDetails() and leaves the choice alone.
 */
#include "features/character_wizard/presentation/spells_step_form.h"

#include "core/async/detached.h"
#include "core/json/json_read.h"
#include "features/character_wizard/presentation/spell_selection_tile.h"
#include "features/character_wizard/presentation/wizard_form_parts.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_spell_details_sheet.h"
#include "shared/ui/eh_spell_labels.h"
#include "shared/ui/eh_text.h"

#include <QVBoxLayout>

using namespace wizardform;

SpellsStepForm::SpellsStepForm(const WizardScreenData& screen, QWidget* parent)
    : WizardStepForm(parent)
{
    setObjectName(QStringLiteral("spellsStepForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    for (const Json& entry : mapList(jsonread::member(screen.data, "spells_count"))) {
        // If a level is listed twice, the later count replaces the earlier one; a level without an
        // entry has a limit of 0.
        m_limits.insert(toInt(jsonread::member(entry, "level")), toInt(jsonread::member(entry, "count")));
    }
    // Kept in a local because items() refers to the object it walks, which must live as long as
    // the loop.
    const Json labels = jsonread::asMap(jsonread::member(screen.data, "component_labels"));
    for (const auto& [code, label] : labels.items()) {
        if (label.is_string()) {
            m_componentLabels.insert(fromStd(code), fromStd(label.get<std::string>()));
        }
    }

    for (const Json& entry : mapList(jsonread::member(screen.data, "spell_levels"))) {
        const qint64 level = toInt(jsonread::member(entry, "level"));
        // A level that comes in several entries is registered once, so its choice and limit are
        // shared. Each entry still gets its own title, which is why `m_titles` holds a list per
        // level.
        if (!m_levels.contains(level)) {
            m_levels.append(level);
            m_chosen.insert(level, {});
        }
        auto* title = sectionTitle(QString(), QStringLiteral("spellLevelTitle_%1").arg(level));
        m_titles[level].append(title);
        if (layout->count() > 0) {
            layout->addSpacing(sectionGap);
        }
        layout->addWidget(title);
        for (const Json& spell : mapList(jsonread::member(entry, "spells"))) {
            const qint64 id = toInt(jsonread::member(spell, "id"));
            auto* tile = new SpellSelectionTile(textOr(spell, "name", QStringLiteral("Spell")));
            tile->setObjectName(QStringLiteral("spellTile_%1").arg(id));
            // Taken before the append below, so it is the position this tile is about to get. It
            // stays valid because `m_tiles` is only appended to, and only here.
            const int index = int(m_tiles.size());
            connect(tile, &SelectionTile::tapped, this, [this, level, id] { toggle(level, id); });
            connect(tile, &SpellSelectionTile::detailsRequested, this, [this, index] { showDetails(index); });
            m_tiles.append(Tile{level, id, spell, tile});
            layout->addWidget(tile);
        }
    }

    m_submit = WizardSubmitButton::create();
    m_submit->setAction(this, [this] { Q_EMIT submitted(payload()); });
    layout->addWidget(submitRow(m_submit));
    // Titles were created empty and get their text here, once the limits, tiles and submit button
    // are in place.
    for (const qint64 level : std::as_const(m_levels)) {
        refreshLevel(level);
    }
}

void SpellsStepForm::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    WizardSubmitButton::setSubmitting(m_submit, submitting);
    for (const qint64 level : std::as_const(m_levels)) {
        refreshLevel(level);
    }
}

QString SpellsStepForm::levelTitle(qint64 level) const
{
    return spellLevelLabel(level) + QStringLiteral(" (") + QString::number(m_chosen.value(level).size()) +
           QLatin1Char('/') + QString::number(limit(level)) + QLatin1Char(')');
}

// The check for a known level matters because operator[] below would otherwise insert an empty
// list for it. The same spell id under two levels counts separately, as each level has its own
// list.
void SpellsStepForm::toggle(qint64 level, qint64 spellId)
{
    if (m_submitting || !m_chosen.contains(level)) {
        return;
    }
    QList<qint64>& chosen = m_chosen[level];
    if (chosen.contains(spellId)) {
        chosen.removeAll(spellId);
    } else if (chosen.size() < limit(level)) {
        chosen.append(spellId);
    } else {
        return;
    }
    refreshLevel(level);
}

// With a limit of 2 and two spells chosen, the level is full: the other tiles are dimmed and say
// so, while the two chosen ones stay bright because they can still be taken back. A limit of 0 is
// full from the start. While submitting, the chosen tiles are dimmed too.
void SpellsStepForm::refreshLevel(qint64 level)
{
    const QList<qint64>& chosen = m_chosen[level];
    const bool full = chosen.size() >= limit(level);
    const QString title = levelTitle(level);
    for (EHText* text : m_titles.value(level)) {
        text->setText(title);
    }
    for (const Tile& t : std::as_const(m_tiles)) {
        if (t.level != level) {
            continue;
        }
        const bool selected = chosen.contains(t.id);
        t.tile->setSelected(selected);
        t.tile->setStatus(selected ? QStringLiteral("Выбрано")
                          : !full  ? QStringLiteral("Нажмите, чтобы выбрать")
                                   : QStringLiteral("Лимит на этот уровень исчерпан"));
        t.tile->setDimmed(m_submitting || (!selected && full));
        t.tile->setInteractive(!m_submitting);
    }
}

// The sheet gets the spell object kept from the screen data, along with the labels for its
// component codes.
void SpellsStepForm::showDetails(int index)
{
    const Tile& t = m_tiles.at(index);
    runDetached(showEhSpellDetailsSheet(t.tile, m_componentLabels, t.spell));
}

// JSON object keys are texts, so levels are written as such. Each displayed level appears even
// with nothing chosen: spell 4 at level 0 and none at level 1 give {"0": [4], "1": []} under
// "selected_spells".
Json SpellsStepForm::payload() const
{
    Json selected = Json::object();
    for (const qint64 level : m_levels) {
        Json ids = Json::array();
        for (const qint64 id : m_chosen.value(level)) {
            ids.push_back(id);
        }
        selected[toStd(QString::number(level))] = ids;
    }
    return Json{{"selected_spells", selected}};
}

SpellSelectionTile* SpellsStepForm::tile(qint64 level, qint64 spellId) const
{
    for (const Tile& t : m_tiles) {
        if (t.level == level && t.id == spellId) {
            return t.tile;
        }
    }
    return nullptr;
}

QList<SpellSelectionTile*> SpellsStepForm::tiles() const
{
    QList<SpellSelectionTile*> tiles;
    for (const Tile& t : m_tiles) {
        tiles.append(t.tile);
    }
    return tiles;
}
