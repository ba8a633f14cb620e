/*
 * Builds two lists of skill tiles from the screen data and turns the player's choice into a
 * payload. The chosen ids in the two GroupState objects are the record of that choice; the tiles
 * only show it. A tap goes through toggle(), which changes the record and then calls refresh() to
 * redraw both groups. The submit button emits what payload() reads from the same record.
 */
#include "features/character_wizard/presentation/skills_step_form.h"

#include "core/json/json_read.h"
#include "features/character_wizard/presentation/selection_tile.h"
#include "features/character_wizard/presentation/wizard_form_parts.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text.h"

#include <QVBoxLayout>

using namespace wizardform;

SkillsStepForm::SkillsStepForm(const WizardScreenData& screen, QWidget* parent)
    : WizardStepForm(parent)
{
    setObjectName(QStringLiteral("skillsStepForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // Adds one group: title, limit line, then tiles. `prefix` keeps the object names of the groups
    // apart, so skill 5 is "classSkill_5" in one and "raceSkill_5" in the other.
    const auto addGroup = [&](Group group, const QString& title, const char* skillsKey, const char* countKey,
                              const QString& prefix) {
        GroupState& s = state(group);
        // A count that reads 0 makes toggle() refuse new choices in the group, since 0 chosen is
        // not below 0.
        s.limit = toInt(jsonread::member(screen.data, countKey));
        if (layout->count() > 0) {
            layout->addSpacing(sectionGap);
        }
        layout->addWidget(sectionTitle(title));
        s.line = hintText(QString(), prefix + QStringLiteral("SkillsLimit"));
        layout->addWidget(s.line);
        for (const Json& skill : mapList(jsonread::member(screen.data, skillsKey))) {
            const qint64 id = toInt(jsonread::member(skill, "id"));
            auto* tile =
                new SelectionTile(textOr(skill, "name", QStringLiteral("Навык")), optionalText(skill, "description"));
            tile->setObjectName(prefix + QStringLiteral("Skill_%1").arg(id));
            connect(tile, &SelectionTile::tapped, this, [this, group, id] { toggle(group, id); });
            m_tiles.append(Tile{group, id, tile});
            layout->addWidget(tile);
        }
    };
    addGroup(Group::klass, QStringLiteral("Навыки класса"), "class_skills", "class_skills_count",
             QStringLiteral("class"));
    addGroup(Group::race, QStringLiteral("Навыки расы"), "race_skills", "race_skills_count", QStringLiteral("race"));

    m_submit = WizardSubmitButton::create();
    m_submit->setAction(this, [this] { Q_EMIT submitted(payload()); });
    layout->addWidget(submitRow(m_submit));
    // Must follow both addGroup() calls: refresh() writes to both limit lines, which are null
    // until then.
    refresh();
}

void SkillsStepForm::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    WizardSubmitButton::setSubmitting(m_submit, submitting);
    refresh();
}

// Taking back is tested first, so it works in a full group too. With a limit of 2 and skills 5 and
// 9 chosen, a tap on 7 changes nothing, while a tap on 5 leaves 9 and frees a place.
void SkillsStepForm::toggle(Group group, qint64 id)
{
    if (m_submitting) {
        return;
    }
    GroupState& s = state(group);
    if (s.chosen.contains(id)) {
        s.chosen.removeAll(id);
    } else if (!other(group).chosen.contains(id) && s.chosen.size() < s.limit) {
        s.chosen.append(id);
    } else {
        return;
    }
    refresh();
}

QString SkillsStepForm::limitLine(Group group) const
{
    const GroupState& s = state(group);
    const QString limit = QString::number(s.limit);
    return QStringLiteral("Choose ") + limit + QStringLiteral(" (") + QString::number(s.chosen.size()) +
           QLatin1Char('/') + limit + QLatin1Char(')');
}

// Redraws both groups, not just the tapped one, because a choice in one blocks or frees the same
// skill in the other.
void SkillsStepForm::refresh()
{
    m_class.line->setText(limitLine(Group::klass));
    m_race.line->setText(limitLine(Group::race));
    for (const Tile& t : std::as_const(m_tiles)) {
        const bool selected = state(t.group).chosen.contains(t.id);
        const bool blocked = !selected && other(t.group).chosen.contains(t.id);
        t.tile->setSelected(selected);
        t.tile->setBlocked(blocked);
        t.tile->setInteractive(!m_submitting);
        if (selected) {
            t.tile->setStatus(QStringLiteral("Выбрано"));
        } else if (blocked) {
            t.tile->setStatus(t.group == Group::klass ? QStringLiteral("Already chosen by race")
                                                      : QStringLiteral("Already chosen by class"));
        } else {
            t.tile->setStatus(QStringLiteral("Нажмите, чтобы выбрать"));
        }
    }
}

// Ids keep the order of choice, and both keys are present even when nothing is chosen: class
// skills 9 then 5 and no race skill give [9, 5] and [].
Json SkillsStepForm::payload() const
{
    const auto ids = [](const QList<qint64>& list) {
        Json array = Json::array();
        for (const qint64 id : list) {
            array.push_back(id);
        }
        return array;
    };
    return Json{{"class_skills", ids(m_class.chosen)}, {"race_skills", ids(m_race.chosen)}};
}

// The group is compared as well as the id, since the same skill can be listed in both groups.
SelectionTile* SkillsStepForm::tile(Group group, qint64 skillId) const
{
    for (const Tile& t : m_tiles) {
        if (t.group == group && t.id == skillId) {
            return t.tile;
        }
    }
    return nullptr;
}
