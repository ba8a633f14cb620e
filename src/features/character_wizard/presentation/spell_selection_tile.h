#pragma once

#include "features/character_wizard/presentation/selection_tile.h"

class EHIconButton;

// A spell of the spells step: the selection tile with an information button ("О заклинании") at its
// right, which asks for the spell's details without choosing it.
class SpellSelectionTile : public SelectionTile {
    Q_OBJECT
public:
    explicit SpellSelectionTile(const QString& name, QWidget* parent = nullptr);

    [[nodiscard]] EHIconButton* detailsButton() const { return m_details; }

Q_SIGNALS:
    void detailsRequested();

private:
    EHIconButton* m_details;
};
