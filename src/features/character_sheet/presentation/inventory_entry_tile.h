#pragma once

#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/sheet_tile_frame.h"

#include <functional>

class EHStatusBadge;
class EHText;

// One inventory entry: the item's name with an "Экипировано" badge when equipped (the tile then
// tinted teal), the details line, the description cut to three lines, and for weapons and armour
// the hint of what a tap does. Only equippable tiles react to taps.
class InventoryEntryTile : public SheetTileFrame {
    Q_OBJECT
public:
    InventoryEntryTile(const CharacterInventoryEntry& entry, std::function<void()> onToggle, QWidget* parent = nullptr);

    // Shows `entry`, which must differ from the shown one at most in `equipped`.
    void setEquipped(bool equipped);
    [[nodiscard]] const CharacterInventoryEntry& entry() const { return m_entry; }
    [[nodiscard]] bool isEquippedShown() const;
    [[nodiscard]] QString hint() const;

    static constexpr int descriptionLines = 3;

private:
    CharacterInventoryEntry m_entry;
    EHStatusBadge* m_badge = nullptr;
    EHText* m_hint = nullptr;
};
