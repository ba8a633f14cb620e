#pragma once

#include "app/theme/app_styles.h"

#include <QPixmap>
#include <QWidget>

class EHGlassCard;
class QPainter;

// The soft shadow of a glass card. A widget cannot paint outside its own rectangle, and a shadow
// 16 units down must not take layout space, so the card keeps this sibling under itself in its
// parent, sized to the shadow's extent.
//
// Along a side longer than the corners' reach the blurred shadow does not change, so the picture
// is rendered for a card just long enough on that axis and stretched to the card's size: the
// corner parts as they are, the middle row or column drawn out. A card made wider (a window
// resized) blurs nothing; the pictures of both kinds are kept for the program.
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
    // Where the shadow paints, in its own coordinates: its picture's extent (where its alpha is
    // not zero) once made, its whole rectangle before.
    [[nodiscard]] QRect paintedRect() const;
    // How many pictures this shadow blurred itself (not found made for a card of the same shortened
    // size); stretching a kept one to another length does not count.
    [[nodiscard]] int renderCount() const { return m_renders; }

    // The whole shadow (card and extent on every side) of a card of `cardSize`, rendered at once.
    [[nodiscard]] static QPixmap renderPicture(const EHGlassCardStyle& style, const QSize& cardSize, qreal dpr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Paints the shadow at this widget's size: its kept picture, or the first time a card of a new
    // length paints, the parts of the shortened card's picture (then returns true).
    bool paintPicture(QPainter& painter);
    // The picture of the card shortened to what its corners need (blurred when not kept).
    [[nodiscard]] QPixmap shortenedPicture(qreal dpr);
    // The shortened card's picture stretched to this widget's size, painted by parts.
    void drawParts(QPainter& painter, const QPixmap& source) const;
    [[nodiscard]] QPixmap stretched(const QPixmap& source) const;
    // The card size the picture is rendered for: the card's, shortened on each axis where it is
    // longer than the corners need.
    [[nodiscard]] QSize pictureCardSize() const;

    const EHGlassCardStyle& m_style;
    QSize m_cardSize;
    QSize m_pictureCardSize;
    QRect m_cardRect; // the card in this widget's coordinates
    bool m_cardOpaque = false;
    QPixmap m_cache;
    QPoint m_cacheAt; // where the cached picture stands, in units
    qreal m_cacheDpr = 0;
    bool m_partsPainted = false; // at the current card size
    int m_renders = 0;
};
