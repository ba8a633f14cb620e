#pragma once

#include "features/character_wizard/presentation/wizard_step_form.h"

#include <QList>

class EHButton;
class EHText;
class SelectionTile;

// The languages step: the languages the character knows anyway, and extra ones to choose. The limit
// is a hint: a choice beyond it is allowed and marked on every chosen tile.
class LanguagesStepForm : public WizardStepForm {
    Q_OBJECT
public:
    explicit LanguagesStepForm(const WizardScreenData& screen, QWidget* parent = nullptr);

    void setSubmitting(bool submitting) override;

    [[nodiscard]] Json payload() const;
    [[nodiscard]] QString countTitle() const;
    [[nodiscard]] SelectionTile* tile(qint64 languageId) const;
    [[nodiscard]] QList<SelectionTile*> fixedTiles() const { return m_fixed; }
    void toggle(qint64 languageId);

private:
    struct Tile {
        qint64 id = 0;
        SelectionTile* tile = nullptr;
    };

    void refresh();

    qint64 m_limit = 0;
    QList<qint64> m_chosen; // in choice order
    QList<Tile> m_tiles;
    QList<SelectionTile*> m_fixed;
    EHText* m_title = nullptr;
    EHButton* m_submit = nullptr;
    bool m_submitting = false;
};
