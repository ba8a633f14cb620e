/*
 * Builds one card per inventory group with a tile per entry, and afterwards refreshes only the
 * equipped marks. The constructor keeps a copy of the groups with those marks cleared, and
 * setCharacter compares new data with that copy. On a match it updates the existing tiles;
 * otherwise it returns false before touching any, and the caller has to build a new section.
 */
#include "features/character_sheet/presentation/sheet_inventory_section.h"

#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/inventory_entry_tile.h"
#include "features/character_sheet/presentation/sheet_section_card.h"

#include <QVBoxLayout>

SheetInventorySection::SheetInventorySection(const CharacterDetail& character,
                                             std::function<void(const CharacterInventoryEntry&)> onToggle,
                                             QWidget* parent)
    : QWidget(parent)
    , m_shape(shape(character.inventoryGroups))
{
    setObjectName(QStringLiteral("section_inventory"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(CharacterSheetStyle::standard().sectionSpacing);
    for (const CharacterInventoryGroup& group : character.inventoryGroups) {
        auto* card = new SheetSectionCard(group.label);
        card->setObjectName(QStringLiteral("inventoryGroup_") + group.key);
        card->body()->setSpacing(10);
        for (const CharacterInventoryEntry& entry : group.entries) {
            // Callback and entry are captured by value because the constructor's arguments may be
            // gone by the time the tile calls back.
            auto* tile = new InventoryEntryTile(entry, [onToggle, entry] { onToggle(entry); });
            card->body()->addWidget(tile);
            m_tiles << tile;
        }
        column->addWidget(card);
    }
}

QList<CharacterInventoryGroup> SheetInventorySection::shape(const QList<CharacterInventoryGroup>& groups)
{
    QList<CharacterInventoryGroup> out = groups;
    for (CharacterInventoryGroup& group : out) {
        for (CharacterInventoryEntry& entry : group.entries) {
            entry.equipped = false;
        }
    }
    return out;
}

bool SheetInventorySection::setCharacter(const CharacterDetail& character)
{
    if (shape(character.inventoryGroups) != m_shape) {
        return false;
    }
    // Matching shapes mean the same entries in the same order, so one running index walks the flat
    // tile list: with groups of 2 and 3 entries, the second group starts at tile 2.
    int i = 0;
    for (const CharacterInventoryGroup& group : character.inventoryGroups) {
        for (const CharacterInventoryEntry& entry : group.entries) {
            m_tiles[i++]->setEquipped(entry.equipped);
        }
    }
    return true;
}

InventoryEntryTile* SheetInventorySection::tile(const QString& source, qint64 id) const
{
    for (InventoryEntryTile* tile : m_tiles) {
        if (tile->entry().source == source && tile->entry().id == id) {
            return tile;
        }
    }
    return nullptr;
}
