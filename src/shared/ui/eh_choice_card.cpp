#include "shared/ui/eh_choice_card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

EHChoiceCard::EHChoiceCard(QWidget* parent, const EHChoiceCardStyle& style)
    : EHGlassCard(parent, style.glass)
    , m_choiceStyle(style)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void EHChoiceCard::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

void EHChoiceCard::setAccentColor(std::optional<QColor> accent)
{
    m_accent = accent;
    setHighlighted(accent.has_value());
}

void EHChoiceCard::tap()
{
    // The action may close the screen that owns this card.
    QPointer<EHChoiceCard> self(this);
    if (m_action) {
        m_action();
    }
    if (self) {
        Q_EMIT tapped();
    }
}

void EHChoiceCard::paintFeedback(QPainter& painter, const QPainterPath& shape)
{
    if (m_pressed) {
        painter.fillPath(shape, m_choiceStyle.pressedOverlay);
    } else if (m_hovered) {
        painter.fillPath(shape, m_choiceStyle.hoverOverlay);
    }
    if (m_keyboardFocus && hasFocus()) {
        QPen pen(m_choiceStyle.focusOutline, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(EHChamferBorder::chamferPath(QRectF(rect()).adjusted(1, 1, -1, -1), glassStyle().cut), pen);
    }
}

void EHChoiceCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        EHGlassCard::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_keyboardFocus = false;
    update();
    event->accept();
}

void EHChoiceCard::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = shapePath().contains(event->position());
    if (m_pressed != inside && (event->buttons() & Qt::LeftButton)) {
        m_pressed = inside;
        update();
    }
    event->accept();
}

void EHChoiceCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        EHGlassCard::mouseReleaseEvent(event);
        return;
    }
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    event->accept();
    if (wasPressed && shapePath().contains(event->position())) {
        tap();
    }
}

void EHChoiceCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    EHGlassCard::enterEvent(event);
}

void EHChoiceCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    EHGlassCard::leaveEvent(event);
}

void EHChoiceCard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        event->accept();
        tap();
        return;
    default:
        EHGlassCard::keyPressEvent(event);
    }
}

void EHChoiceCard::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    EHGlassCard::focusInEvent(event);
}

void EHChoiceCard::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    EHGlassCard::focusOutEvent(event);
}
