#pragma once

#include "features/character_sheet/domain/character_detail.h"

#include <QList>
#include <QWidget>

#include <functional>

// The known spells of the spells section as one painted list: each row a small square holding the
// level, the name and an information mark. A character may know hundreds of spells, so the rows are
// not widgets: only the rows inside the exposed area are painted, and a click is mapped to its row.
class KnownSpellList : public QWidget {
    Q_OBJECT
public:
    KnownSpellList(QList<CharacterSpell> spells, std::function<void(const CharacterSpell&)> onOpen,
                   QWidget* parent = nullptr);

    [[nodiscard]] int rowCount() const { return int(m_spells.size()); }
    [[nodiscard]] const CharacterSpell& spell(int row) const { return m_spells.at(row); }
    [[nodiscard]] QRect rowRect(int row) const;
    // Opens row `row` as a click does.
    void open(int row);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

    static constexpr int rowHeight = 48;
    static constexpr int rowSpacing = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] int rowAt(const QPoint& position) const;
    // Tells assistive tools which row is current.
    void announceCurrent();

    QList<CharacterSpell> m_spells;
    std::function<void(const CharacterSpell&)> m_onOpen;
    int m_pressed = -1;
    int m_hovered = -1;
    int m_current = 0;
};
