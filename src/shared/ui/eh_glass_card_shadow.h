#pragma once

#include "app/theme/app_styles.h"

#include <QPixmap>
#include <QWidget>

class EHGlassCard;

// The soft shadow of a glass card. A widget cannot paint outside its own rectangle, and a shadow
// 16 units down must not take layout space, so the card keeps this sibling under itself in its
// parent, sized to the shadow's extent; the blurred picture is rendered once per card size and
// shared by every card of that size.
class EHGlassCardShadow : public QWidget {
    Q_OBJECT
public:
    EHGlassCardShadow(const EHGlassCardStyle& style, QWidget* parent);

    // Places the shadow for a card at `cardGeometry` (in the common parent's coordinates).
    void follow(const QRect& cardGeometry);

    // Whether the card paints every pixel of its shape (on a shell it shows the page blurred
    // behind its fill): the shadow then leaves out what the card covers.
    void setCardOpaque(bool opaque);

    // How far the blurred shadow reaches beyond the card's shape on every side.
    [[nodiscard]] int extent() const;
    // How many pictures this shadow rendered itself (not found made by a card of its size).
    [[nodiscard]] int renderCount() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QPixmap render();
    [[nodiscard]] const QPixmap& picture();

    const EHGlassCardStyle& m_style;
    QSize m_cardSize;
    QRect m_cardRect; // the card in this widget's coordinates
    bool m_cardOpaque = false;
    QPixmap m_cache;
    qreal m_cacheDpr = 0;
    int m_renders = 0;
};
