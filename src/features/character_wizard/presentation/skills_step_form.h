#pragma once

#include "features/character_wizard/presentation/wizard_step_form.h"

#include <QList>

class EHButton;
class EHText;
class SelectionTile;

// The skills step: two groups, the class's skills and the race's, each with its own limit. A skill
// chosen in one group is blocked in the other; a full group ignores further choices until one is
// taken back.
class SkillsStepForm : public WizardStepForm {
    Q_OBJECT
public:
    enum class Group { klass, race };

    explicit SkillsStepForm(const WizardScreenData& screen, QWidget* parent = nullptr);

    void setSubmitting(bool submitting) override;

    [[nodiscard]] Json payload() const;
    // The tile of `skillId` in `group`, or null.
    [[nodiscard]] SelectionTile* tile(Group group, qint64 skillId) const;
    // The limit line of a group: "Choose " + limit + " (" + chosen + "/" + limit + ")".
    [[nodiscard]] QString limitLine(Group group) const;

private:
    struct Tile {
        Group group;
        qint64 id = 0;
        SelectionTile* tile = nullptr;
    };
    struct GroupState {
        qint64 limit = 0;
        QList<qint64> chosen; // in choice order
        EHText* line = nullptr;
    };

    void toggle(Group group, qint64 id);
    void refresh();
    [[nodiscard]] GroupState& state(Group group) { return group == Group::klass ? m_class : m_race; }
    [[nodiscard]] const GroupState& state(Group group) const { return group == Group::klass ? m_class : m_race; }
    [[nodiscard]] const GroupState& other(Group group) const { return group == Group::klass ? m_race : m_class; }

    GroupState m_class;
    GroupState m_race;
    QList<Tile> m_tiles;
    EHButton* m_submit = nullptr;
    bool m_submitting = false;
};
