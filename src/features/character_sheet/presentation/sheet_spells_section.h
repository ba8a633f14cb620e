#pragma once

#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/sheet_section_card.h"

#include <QMap>

#include <functional>

class KnownSpellList;
class SpellSlotBadge;

// What the spells section does on a tap; the view provides it.
struct SheetSpellActions {
    std::function<void(qint64 level, int slot)> toggleSlot;
    std::function<void(const CharacterSpell& spell)> openSpell;
};

// The "spells" section: slot badges per level, cantrips as chips, and the other known spells as a
// list. A change that keeps the spells and the slot totals (a slot marked or restored) updates the
// badges in place, so only the changed marks repaint.
class SheetSpellsSection : public SheetSectionCard {
    Q_OBJECT
public:
    SheetSpellsSection(const CharacterDetail& character, SheetSpellActions actions, QWidget* parent = nullptr);

    // Updates in place; false when the character changed in a way that needs a new section.
    bool setCharacter(const CharacterDetail& character);

    [[nodiscard]] SpellSlotBadge* slotBadge(qint64 level) const;
    [[nodiscard]] KnownSpellList* knownSpells() const { return m_known; }

private:
    [[nodiscard]] static QMap<QString, qint64> slotTotals(const CharacterDetail& character);

    SheetSpellActions m_actions;
    QList<CharacterSpell> m_spells;
    QMap<QString, qint64> m_totals;
    qint64 m_saveDifficulty = 0;
    QList<SpellSlotBadge*> m_badges;
    KnownSpellList* m_known = nullptr;
};
