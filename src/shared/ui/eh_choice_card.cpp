/*
 * Joins a glass panel to an EHClickable, which holds the action and the press, hover and focus
 * state. Each change of that state repaints the card, paintFeedback draws it over the panel's
 * shape, and a handled activation is passed on as `tapped`.
 */
#include "shared/ui/eh_choice_card.h"

#include <QPainter>

EHChoiceCard::EHChoiceCard(QWidget* parent, const EHChoiceCardStyle& style)
    : EHGlassCard(parent, style.glass)
    , m_hoverOverlay(style.hoverOverlay)
    , m_pressedOverlay(style.pressedOverlay)
    , m_focusOutline(style.focusOutline)
    , m_click(new EHClickable(this, EHClickable::Enabling::independent))
{
    // Without this test a click on a cut-off corner would count.
    m_click->setHitTest([this](const QPointF& position) { return shapePath().contains(position); });
    connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
    // `tapped` follows the action, and is not emitted when the action closed the screen that owned
    // the card.
    connect(m_click, &EHClickable::activationHandled, this, &EHChoiceCard::tapped);
}

void EHChoiceCard::setAccentColor(std::optional<QColor> accent)
{
    m_accent = accent;
    setHighlighted(accent.has_value());
}

void EHChoiceCard::paintFeedback(QPainter& painter, const QPainterPath& shape)
{
    // A pressed card is usually hovered too, so the press is tested first.
    if (m_click->isPressed()) {
        painter.fillPath(shape, m_pressedOverlay);
    } else if (m_click->isHovered()) {
        painter.fillPath(shape, m_hoverOverlay);
    }
    if (m_click->showsFocusRing()) {
        QPen pen(m_focusOutline, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        // The 2 wide pen is centred on its path, so moving in by 1 keeps the ring within the
        // widget.
        painter.strokePath(EHChamferBorder::chamferPath(QRectF(rect()).adjusted(1, 1, -1, -1), glassStyle().cut), pen);
    }
}
