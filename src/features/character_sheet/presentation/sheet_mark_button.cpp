/*
 * Draws a round mark whose look depends on one number, m_fill, running from 0 (off) to 1 (on).
 * setOn changes the logical state at once and moves m_fill either directly or through the
 * animation, whose value handler stores each step and repaints. paintEvent derives the ring, the
 * fill and the digit colour from m_fill.
 */
#include "features/character_sheet/presentation/sheet_mark_button.h"

#include "shared/ui/eh_clickable.h"

#include <QPainter>

SheetMarkButton::SheetMarkButton(int diameter, const QColor& onColor, const QColor& offColor, QWidget* parent)
    : QWidget(parent)
    , m_click(new EHClickable(this))
    , m_diameter(diameter)
    , m_onColor(onColor)
    , m_offColor(offColor)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.toReal();
        update();
    });
    connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
}

void SheetMarkButton::setAction(std::function<void()> action)
{
    m_click->setAction(std::move(action));
}

void SheetMarkButton::setOn(bool on, int animationMs)
{
    // A repeated state is ignored only when no fade is running; during one, the same state with a
    // time of 0 still gets through and finishes it at once.
    if (on == m_on && !isAnimating()) {
        return;
    }
    m_on = on;
    m_animation.stop();
    const qreal target = on ? 1.0 : 0.0;
    if (animationMs <= 0 || !isVisible()) {
        m_fill = target;
        update();
        return;
    }
    // Starting from the current fill avoids a jump when a fade is reversed midway: switched off at
    // 0.4, it runs from 0.4 to 0.
    m_animation.setStartValue(m_fill);
    m_animation.setEndValue(target);
    m_animation.setDuration(animationMs);
    m_animation.start();
}

void SheetMarkButton::setNumber(int number)
{
    m_number = number;
    update();
}

void SheetMarkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Off: the faint fill with a ring in the track colour; on: filled in the track colour.
    QColor ring = m_onColor;
    ring.setAlphaF(0.55 + 0.45 * m_fill);
    QColor fill = m_offColor;
    if (m_fill > 0) {
        const auto mix = [this](int a, int b) { return int(a + (b - a) * m_fill); };
        fill = QColor(mix(m_offColor.red(), m_onColor.red()), mix(m_offColor.green(), m_onColor.green()),
                      mix(m_offColor.blue(), m_onColor.blue()), mix(m_offColor.alpha(), m_onColor.alpha()));
    }
    if (m_click->isHovered()) {
        fill = fill.lighter(115);
    }
    p.setPen(QPen(ring, m_click->showsFocusRing() ? 2.5 : 1.5));
    p.setBrush(fill);
    p.drawEllipse(box);
    if (m_number > 0) {
        QFont f = font();
        // A diameter of 24 gives 11 px; 18 would give 8 and is raised to 9.
        f.setPixelSize(std::max(9, m_diameter * 11 / 24));
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(m_fill > 0.5 ? QColor(0x07, 0x10, 0x15) : m_onColor);
        p.drawText(box, Qt::AlignCenter, QString::number(m_number));
    }
}
