#pragma once

#include "features/character_sheet/domain/character_detail.h"

#include <QList>
#include <QWidget>

#include <functional>

class InventoryEntryTile;

// The "inventory" section: one card per group, titled with the group's label, its entries as
// tiles. Equipping or unequipping updates the tiles in place; any other change needs a new section.
class SheetInventorySection : public QWidget {
    Q_OBJECT
public:
    SheetInventorySection(const CharacterDetail& character,
                          std::function<void(const CharacterInventoryEntry&)> onToggle, QWidget* parent = nullptr);

    // Updates in place; false when more than the equipped marks changed.
    bool setCharacter(const CharacterDetail& character);
    [[nodiscard]] InventoryEntryTile* tile(const QString& source, qint64 id) const;

private:
    // The groups with every entry's equipped mark cleared: what must match for an in-place update.
    [[nodiscard]] static QList<CharacterInventoryGroup> shape(const QList<CharacterInventoryGroup>& groups);

    QList<CharacterInventoryGroup> m_shape;
    QList<InventoryEntryTile*> m_tiles;
};
