/*
 * Draws a busy spinner: an arc centred in the widget, over an optional full-circle track. A
 * looping animation supplies a phase from 0 to 1, each change requests a repaint, and painting
 * derives the arc's angles from that phase alone. The animation runs only between the show and
 * hide events.
 */
#include "shared/ui/eh_progress_indicator.h"

#include "shared/ui/eh_accessible.h"

#include <QPainter>

#include <cmath>

EHProgressIndicator::EHProgressIndicator(QWidget* parent, const EHProgressIndicatorStyle& style)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A busy indicator without a known share done: announced as a progress bar that is loading.
    EHAccessible::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(QStringLiteral("Загрузка"));
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(style.periodMs);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize EHProgressIndicator::sizeHint() const
{
    const int side = int(std::ceil(m_style.diameter));
    return QSize(side, side);
}

void EHProgressIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation.start();
}

void EHProgressIndicator::hideEvent(QHideEvent* event)
{
    m_animation.stop();
    QWidget::hideEvent(event);
}

void EHProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so taking off one stroke width keeps the outer edge at the
    // style's diameter.
    const qreal d = m_style.diameter - m_style.strokeWidth;
    const QRectF arcRect(width() / 2.0 - d / 2.0, height() / 2.0 - d / 2.0, d, d);
    if (m_style.track.alpha() > 0) {
        p.setPen(QPen(m_style.track, m_style.strokeWidth));
        p.drawEllipse(arcRect);
    }
    // The arc turns steadily while its length swells and shrinks once per period.
    const qreal t = m_animation.currentValue().toReal();
    // In degrees: 20 at t = 0, 270 at t = 0.5 and 20 again at t = 1.
    const qreal sweep = 20.0 + 250.0 * (0.5 - 0.5 * std::cos(2.0 * M_PI * t));
    // Half the sweep is subtracted so the arc grows evenly around its middle, which makes two
    // whole turns per period and so loops without a jump.
    const qreal start = -(t * 720.0) - sweep / 2.0;
    QPen pen(m_style.color, m_style.strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // Qt takes arc angles in sixteenths of a degree.
    p.drawArc(arcRect, int(start * 16), int(sweep * 16));
}
