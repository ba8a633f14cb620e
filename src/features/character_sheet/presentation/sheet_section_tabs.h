#pragma once

#include "shared/ui/eh_glass_card.h"

#include <QList>
#include <QString>

class EHClickable;
class EHHorizontalScrollRegion;
class QVariantAnimation;
class SheetSectionTab;

// One section of the sheet as the section bar shows it.
struct SheetTabMeta {
    QString key;
    QString label;
    QString icon; // a Material icon name
};

// The section bar: a glass card holding a horizontally scrolling row of the visible sections, each
// an icon and its label. The selected one is drawn in the primary colour with a stronger border and
// weight; a change of selection fades over 180 ms. Tapping a section reports its key. The bar owns
// its scroll position: it lives and dies with the bar.
class SheetSectionTabs : public EHGlassCard {
    Q_OBJECT
public:
    explicit SheetSectionTabs(QWidget* parent = nullptr);

    // The sections to show, in order; keeps the scroll position when the list is unchanged.
    void setTabs(const QList<SheetTabMeta>& tabs);
    void setSelected(const QString& key);
    [[nodiscard]] const QString& selected() const { return m_selected; }
    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] SheetSectionTab* tab(const QString& key) const;
    [[nodiscard]] EHHorizontalScrollRegion* scrollRegion() const { return m_scroll; }

Q_SIGNALS:
    void tabTapped(const QString& key);

private:
    EHHorizontalScrollRegion* m_scroll;
    QWidget* m_strip = nullptr;
    QList<SheetTabMeta> m_tabs;
    QList<SheetSectionTab*> m_buttons;
    QString m_selected;
};

// One tab of the section bar.
class SheetSectionTab : public QWidget {
    Q_OBJECT
public:
    SheetSectionTab(const SheetTabMeta& meta, QWidget* parent = nullptr);

    void setSelected(bool selected, bool animate);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    // 0 unselected, 1 selected; in between while the change fades.
    [[nodiscard]] qreal emphasis() const { return m_emphasis; }
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] const SheetTabMeta& meta() const { return m_meta; }
    void tap();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SheetTabMeta m_meta;
    EHClickable* m_click;
    QVariantAnimation* m_animation;
    bool m_selected = false;
    qreal m_emphasis = 0;
};
