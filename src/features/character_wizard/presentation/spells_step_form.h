#pragma once

#include "features/character_wizard/presentation/wizard_step_form.h"

#include <QList>
#include <QMap>

class EHButton;
class EHText;
class SpellSelectionTile;

// The spells step: one list per spell level with its own limit; a full level takes no more spells
// until one is taken back. Each tile opens the spell's details.
class SpellsStepForm : public WizardStepForm {
    Q_OBJECT
public:
    explicit SpellsStepForm(const WizardScreenData& screen, QWidget* parent = nullptr);

    void setSubmitting(bool submitting) override;

    [[nodiscard]] Json payload() const;
    [[nodiscard]] qint64 limit(qint64 level) const { return m_limits.value(level, 0); }
    [[nodiscard]] QList<qint64> chosen(qint64 level) const { return m_chosen.value(level); }
    // The heading of a level: "Заговоры" or "Заклинания N уровня", then " (chosen/limit)".
    [[nodiscard]] QString levelTitle(qint64 level) const;
    [[nodiscard]] SpellSelectionTile* tile(qint64 level, qint64 spellId) const;
    [[nodiscard]] QList<SpellSelectionTile*> tiles() const;
    // Taps the spell as a player would.
    void toggle(qint64 level, qint64 spellId);

private:
    struct Tile {
        qint64 level = 0;
        qint64 id = 0;
        Json spell;
        SpellSelectionTile* tile = nullptr;
    };

    void refreshLevel(qint64 level);
    void showDetails(int index);

    QMap<qint64, qint64> m_limits;
    QList<qint64> m_levels; // displayed levels, in the server's order, each once
    QMap<qint64, QList<qint64>> m_chosen;
    QMap<qint64, QList<EHText*>> m_titles;
    QList<Tile> m_tiles;
    QMap<QString, QString> m_componentLabels;
    EHButton* m_submit = nullptr;
    bool m_submitting = false;
};
