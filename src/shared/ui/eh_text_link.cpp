/*
 * Measures and paints a text button whose hover, press and focus state comes from its EHClickable,
 * which asks for a repaint through its changed signal. Measuring and painting share one font and
 * padding, so a link given its size hint has room for the whole label.
 */
#include "shared/ui/eh_text_link.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

EHTextLink::EHTextLink(const QString& label, QWidget* parent, EHTextLinkStyle style)
    : QAbstractButton(parent)
    , m_style(std::move(style))
    , m_font(m_style.text.font())
    , m_click(new EHClickable(this))
{
    connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabel(label);
}

void EHTextLink::setLabel(const QString& label)
{
    setText(label);
    setAccessibleName(label);
    // A new label changes the size hint, so the parent layout has to be told as well as the pixels
    // refreshed.
    updateGeometry();
    update();
}

QSize EHTextLink::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    const QMargins pad = m_style.padding;
    // Rounded up so the label isn't elided for a fraction of a pixel: an advance of 83.2 with
    // padding 12 on both sides gives 108.
    const int w = int(std::ceil(fm.horizontalAdvance(text()))) + pad.left() + pad.right();
    const int h = std::max(m_style.minHeight, int(std::ceil(fm.height())) + pad.top() + pad.bottom());
    return QSize(w, h);
}

void EHTextLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRectF bounds(rect());
    // Capped at half the height, where the ends become semicircles: radius 20 at height 30 becomes
    // 15.
    const qreal radius = std::min(m_style.radius, bounds.height() / 2.0);
    if (enabled && (m_click->isPressed() || m_click->isHovered())) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, radius, radius);
        p.fillPath(shape, m_click->isPressed() ? m_style.pressedOverlay : m_style.hoverOverlay);
    }
    if (m_click->showsFocusRing()) {
        QPainterPath ring;
        // The inset of 1 is half the pen width, keeping the ring inside the widget.
        ring.addRoundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        p.strokePath(ring, QPen(m_style.focusOutline, 2));
    }
    const QFontMetricsF fm(m_font);
    const QString shown =
        fm.elidedText(text(), Qt::ElideRight, bounds.width() - m_style.padding.left() - m_style.padding.right());
    // Centres the text as shown, after eliding.
    const qreal x = (bounds.width() - fm.horizontalAdvance(shown)) / 2.0;
    const qreal baseline = bounds.height() / 2.0 + (fm.ascent() - fm.descent()) / 2.0;
    p.setFont(m_font);
    p.setPen(enabled ? m_style.text.color : m_style.disabledText);
    p.drawText(QPointF(x, baseline), shown);
}
