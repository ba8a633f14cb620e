/*
 * Draws a round badge with a class emblem and hides itself when the class has none. The class name
 * is resolved to an asset once, when set; name and diameter then go through `relayout`, which
 * fixes the size and settles visibility, while the ring colour only needs a repaint.
 */
#include "shared/ui/eh_class_icon.h"

#include "shared/widgets/asset_pictures.h"
#include "shared/widgets/character_imagery.h"

#include <QPainter>

#include <cmath>

EHClassIcon::EHClassIcon(const QString& className, qreal diameter, const QColor& ringColor, QWidget* parent,
                         EHClassIconStyle style)
    : QWidget(parent)
    , m_style(style)
    , m_diameter(diameter)
    , m_ringColor(ringColor)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Called last, as it sizes the badge from the diameter stored above.
    setClassName(className);
}

void EHClassIcon::setClassName(const QString& className)
{
    m_className = className;
    m_asset = classIconAsset(className);
    relayout();
}

void EHClassIcon::setDiameter(qreal diameter)
{
    m_diameter = diameter;
    relayout();
}

void EHClassIcon::setRingColor(const QColor& color)
{
    m_ringColor = color;
    update();
}

void EHClassIcon::relayout()
{
    setFixedSize(sizeHint());
    // Hidden, a badge without an emblem leaves no gap in a layout either. Only a badge hidden here is
    // shown again: whoever else hid it keeps it hidden.
    const bool hiddenByOthers = testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden() && !m_hiddenForNoEmblem;
    // A widget not yet shown also reports isHidden, so the attribute tells a real hide() from that
    // state. If the owner hid the badge before its emblem went, m_hiddenForNoEmblem stays false
    // and a new emblem does not show it.
    if (!m_asset && !m_hiddenForNoEmblem && !hiddenByOthers) {
        hide();
        m_hiddenForNoEmblem = true;
    } else if (m_asset && m_hiddenForNoEmblem) {
        m_hiddenForNoEmblem = false;
        show();
    }
    updateGeometry();
    update();
}

QSize EHClassIcon::sizeHint() const
{
    if (!m_asset) {
        return QSize(0, 0);
    }
    // Rounded up so that a diameter of 30.5 gets 31 pixels and the ring is not clipped.
    const int side = int(std::ceil(m_diameter));
    return QSize(side, side);
}

void EHClassIcon::paintEvent(QPaintEvent*)
{
    if (!m_asset) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = m_style.ringWidth / 2;
    // The pen is centred on the ellipse: for diameter 40 and a ring of 2 the disc runs from 1 to
    // 39 and the ring reaches 0 and 40.
    const QRectF disc = QRectF(0, 0, m_diameter, m_diameter).adjusted(half, half, -half, -half);
    p.setPen(QPen(m_ringColor, m_style.ringWidth));
    p.setBrush(m_style.fill);
    p.drawEllipse(disc);

    // The margin is a share of the diameter: 0.1 of 40 leaves 4 on each side and a picture of 32.
    const qreal margin = m_diameter * m_style.pictureMargin;
    const QRectF inner = QRectF(0, 0, m_diameter, m_diameter).adjusted(margin, margin, -margin, -margin);
    const QSize pictureSize(int(std::lround(inner.width())), int(std::lround(inner.height())));
    const QPixmap picture =
        AssetPictures::pixmap(*m_asset, pictureSize, devicePixelRatioF(), AssetPictures::Scaling::fit);
    // If the picture cannot be had, the ringed disc stands alone.
    if (!picture.isNull()) {
        p.drawPixmap(inner.topLeft(), picture);
    }
}
