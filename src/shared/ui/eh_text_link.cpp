#include "shared/ui/eh_text_link.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

EHTextLink::EHTextLink(const QString& label, QWidget* parent, const EHTextLinkStyle& style)
    : QAbstractButton(parent)
    , m_style(style)
    , m_font(style.text.font())
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabel(label);
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            const auto action = m_action;
            action();
        }
    });
}

void EHTextLink::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    setEnabled(bool(m_action));
}

void EHTextLink::setLabel(const QString& label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize EHTextLink::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    const QMargins pad = m_style.padding;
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
    const qreal radius = std::min(m_style.radius, bounds.height() / 2.0);
    if (enabled && (isDown() || m_hovered)) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, radius, radius);
        p.fillPath(shape, isDown() ? m_style.pressedOverlay : m_style.hoverOverlay);
    }
    if (enabled && hasFocus() && m_keyboardFocus) {
        QPainterPath ring;
        ring.addRoundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        p.strokePath(ring, QPen(m_style.focusOutline, 2));
    }
    const QFontMetricsF fm(m_font);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, bounds.width() - m_style.padding.left() -
                                                                     m_style.padding.right());
    const qreal x = (bounds.width() - fm.horizontalAdvance(shown)) / 2.0;
    const qreal baseline = bounds.height() / 2.0 + (fm.ascent() - fm.descent()) / 2.0;
    p.setFont(m_font);
    p.setPen(enabled ? m_style.text.color : m_style.disabledText);
    p.drawText(QPointF(x, baseline), shown);
}

void EHTextLink::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void EHTextLink::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void EHTextLink::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void EHTextLink::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}
