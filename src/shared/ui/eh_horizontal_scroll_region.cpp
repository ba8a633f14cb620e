#include "shared/ui/eh_horizontal_scroll_region.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

EHHorizontalScrollRegion::EHHorizontalScrollRegion(QWidget* parent)
    : QScrollArea(parent)
    , m_animation(horizontalScrollBar(), "value")
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setBackgroundRole(QPalette::NoRole);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The strip's own controls take the focus, and the strip follows them (QScrollArea keeps the
    // focused child in view); the strip itself is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
}

void EHHorizontalScrollRegion::setContent(QWidget* content)
{
    setWidget(content);
    // QScrollArea makes its content fill its background; the strip is drawn over whatever panel
    // holds it instead.
    if (content) {
        content->setAutoFillBackground(false);
    }
    updateGeometry();
}

int EHHorizontalScrollRegion::offset() const
{
    return horizontalScrollBar()->value();
}

int EHHorizontalScrollRegion::maxOffset() const
{
    return horizontalScrollBar()->maximum();
}

int EHHorizontalScrollRegion::viewportWidth() const
{
    return viewport()->width();
}

void EHHorizontalScrollRegion::jumpTo(int target)
{
    m_animation.stop();
    horizontalScrollBar()->setValue(std::clamp(target, 0, maxOffset()));
}

void EHHorizontalScrollRegion::animateTo(int target, int durationMs, QEasingCurve curve)
{
    m_animation.stop();
    const int clamped = std::clamp(target, 0, maxOffset());
    if (clamped == offset()) {
        return;
    }
    m_animation.setStartValue(offset());
    m_animation.setEndValue(clamped);
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(curve);
    m_animation.start();
}

QSize EHHorizontalScrollRegion::sizeHint() const
{
    const QWidget* w = widget();
    return w ? QSize(w->sizeHint().width(), w->sizeHint().height()) : QScrollArea::sizeHint();
}

QSize EHHorizontalScrollRegion::minimumSizeHint() const
{
    const QWidget* w = widget();
    return QSize(0, w ? w->sizeHint().height() : 0);
}

void EHHorizontalScrollRegion::wheelEvent(QWheelEvent* event)
{
    if (!widget()) {
        event->ignore();
        return;
    }
    // A turn toward the user (negative angle) moves on to later content, as it scrolls a page down.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    if (!pixels.isNull()) {
        delta = pixels.x() != 0 ? -pixels.x() : -pixels.y();
    } else {
        const int eighths = angle.x() != 0 ? angle.x() : angle.y();
        delta = -eighths * wheelStep / 120;
    }
    if (delta == 0) {
        event->ignore();
        return;
    }
    const int target = std::clamp(offset() + delta, 0, maxOffset());
    if (target != offset()) {
        jumpTo(target);
    }
    event->accept();
}

bool EHHorizontalScrollRegion::viewportEvent(QEvent* event)
{
    // Dragging: mouse presses that no child took reach the viewport; pens and touch arrive as mouse
    // events too when nothing handles them first.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_pressPosition = mouse->globalPosition();
            m_pressOffset = offset();
            m_animation.stop();
            mouse->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressed && (mouse->buttons() & Qt::LeftButton)) {
            const qreal dx = mouse->globalPosition().x() - m_pressPosition.x();
            if (!m_dragging && std::abs(dx) >= QApplication::startDragDistance()) {
                m_dragging = true;
            }
            if (m_dragging) {
                horizontalScrollBar()->setValue(std::clamp(m_pressOffset - int(std::lround(dx)), 0, maxOffset()));
            }
            mouse->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_pressed) {
            m_pressed = false;
            m_dragging = false;
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}
