#pragma once

#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/sheet_tile_frame.h"

#include <QFont>
#include <QStringList>

#include <functional>

class EHStatusBadge;

// One inventory entry: the item's name with an "Экипировано" badge when equipped (the tile then
// tinted teal), the details line, the description cut to three lines, and for weapons and armour
// the hint of what a tap does. Only equippable tiles react to taps.
//
// A bag may hold hundreds of entries, so the tile paints its texts itself instead of holding a
// widget per line, and keeps its height for the last width it was asked about.
class InventoryEntryTile : public SheetTileFrame {
    Q_OBJECT
public:
    InventoryEntryTile(const CharacterInventoryEntry& entry, std::function<void()> onToggle, QWidget* parent = nullptr);

    // Shows the entry equipped or not (the only change a tile follows in place).
    void setEquipped(bool equipped);
    [[nodiscard]] const CharacterInventoryEntry& entry() const { return m_entry; }
    [[nodiscard]] bool isEquippedShown() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] const QString& details() const { return m_details; }
    // The description lines shown at `width` (at most three, the last cut with an ellipsis).
    [[nodiscard]] QStringList descriptionLines(int width) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    static constexpr int maxDescriptionLines = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Metrics {
        int width = -1;
        QStringList description;
        int height = 0;
    };
    const Metrics& metricsFor(int width) const;
    [[nodiscard]] int textWidth(int width) const;

    CharacterInventoryEntry m_entry;
    QString m_details;
    EHStatusBadge* m_badge = nullptr;
    QFont m_nameFont;
    QFont m_detailsFont;
    QFont m_descriptionFont;
    QFont m_hintFont;
    mutable Metrics m_metrics;
};
