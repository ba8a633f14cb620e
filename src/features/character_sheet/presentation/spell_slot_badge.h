#pragma once

#include "features/character_sheet/presentation/sheet_tile_frame.h"

#include <QList>

#include <functional>

class EHText;
class SheetMarkButton;

// The slots of one spell level: "Ур. " and the level, a row of `total` round marks, and how many are
// left. Mark n is spent (grey) when `used` is n or more, otherwise available (teal); a change fades
// over 140 ms. Tapping mark n reports n.
class SpellSlotBadge : public SheetTileFrame {
    Q_OBJECT
public:
    SpellSlotBadge(qint64 level, qint64 total, std::function<void(int slot)> onSlot, QWidget* parent = nullptr);

    void setUsed(qint64 used, bool animate);
    [[nodiscard]] qint64 level() const { return m_level; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] qint64 used() const { return m_used; }
    // Mark n, from 1.
    [[nodiscard]] SheetMarkButton* mark(int n) const { return m_marks.value(n - 1); }
    [[nodiscard]] QString availableText() const;

private:
    // What assistive tools read: how many slots are spent, and which marks.
    void refreshAccessibleValue();

    qint64 m_level;
    qint64 m_total;
    qint64 m_used = -1;
    QList<SheetMarkButton*> m_marks;
    EHText* m_available;
};
